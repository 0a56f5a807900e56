// The print queue group of a problem item, rebuilt by a start, against the
// real server.
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "data/rows/Dataset.h"
#include "data/rows/Statement.h"
#include "workshop/repair/ItemLines.h"
#include "workshop/repair/PrintQueue.h"
#include "workshop/repair/Repair.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
constexpr int kOrder = 200;
constexpr int kProblem = 20;
constexpr int kOtherProblem = 21;
}

// Each test slot builds and seeds its own TestDatabase, so the slots share nothing but the
// Brazilian default locale set in initTestCase.
class TestPrintQueue : public QObject
{
    Q_OBJECT

private slots:
    // The workstation writes decimals with a comma; the queue must not care.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    // Data-driven pair: QTest runs group() once for each row that group_data() adds.
    void group_data();
    void group();
    void otherGroupsAndOrdersUntouched();
    void queueStaysFreeWhileAGroupIsRebuilt();

private:
    // "codprod|qt|codfunc|impresso"; codfunc "null" for NULL.
    static void addLines(TestDatabase& t, const QStringList& lines);
};

// Inserts each pipe-separated line into pedidoitens under kOrder and kProblem, so every line
// belongs to the one problem item the start rebuilds.
void TestPrintQueue::addLines(TestDatabase& t, const QStringList& lines)
{
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char('|'));
        // "null" becomes a NULL codfunc; any other text goes through toInt, which gives 0 for text
        // it cannot parse.
        const QVariant codfunc = f.at(2) == QLatin1String("null") ? QVariant() : QVariant(f.at(2).toInt());
        t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values (?, ?, ?, ?, ?, ?)",
               {kOrder, f.at(0).toInt(), kProblem, f.at(1).toDouble(), codfunc, f.at(3)});
    }
}

void TestPrintQueue::group_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("nomeBox");
    QTest::addColumn<bool>("employeeZero"); // a cadfunc row with code 0: its lines are listed twice
    QTest::addColumn<QStringList>("queued");  // "codprod:qtde", in line order
    QTest::addColumn<QString>("impressoAfter"); // per line, in line order

    const QString box = QStringLiteral("BOX 1");
    QTest::newRow("unprinted lines of both halves")
        << QStringList{"1|2|1|N", "2|1|0|N", "3|4|null|N"} << box << false
        << QStringList{"1:2", "2:1", "3:4"} << "SSS";
    QTest::newRow("lines already queued")
        << QStringList{"1|2|1|S", "2|1|0|N", "3|4|null|S"} << box << false << QStringList{"2:1"} << "SSS";
    // Both lines are already S, so the stale VELHO row is dropped and nothing takes its place.
    QTest::newRow("every line queued already: the group ends empty")
        << QStringList{"1|2|1|S", "2|1|0|S"} << box << false << QStringList{} << "SS";
    // With a cadfunc row of code 0, the list returns one record more than there are lines (checked
    // in group()), yet each product is queued once.
    QTest::newRow("line listed twice is queued once")
        << QStringList{"1|2|0|N", "2|1|1|N"} << box << true << QStringList{"1:2", "2:1"} << "SS";
    // QString::number writes 1.5 and 0.25 with a dot whatever the locale, which is why the
    // expected texts are "1:1.5" and "2:0.25".
    QTest::newRow("decimal quantity, comma in the workstation's format")
        << QStringList{"1|1.5|1|N", "2|0.25|null|N"} << box << false << QStringList{"1:1.5", "2:0.25"} << "SS";
    QTest::newRow("lines the list does not show stay unprinted")
        << QStringList{"1|2|1|N", "2|1|99|N", "3|1|1|N"} << box << false << QStringList{"1:2", "3:1"} << "SNS";
    // The queued Box is expected without accents and with the apostrophe turned into a space; see
    // the check in group().
    QTest::newRow("box name with accents and an apostrophe")
        << QStringList{"1|2|1|N"} << QStringLiteral("Box São João d'Ávila") << false << QStringList{"1:2"} << "S";
}

// Seeds an employee, products, an order, its problem item, the row's lines and a stale unprinted
// queue row. It then runs one committed start and compares the queue and the lines with the row's
// expectations.
void TestPrintQueue::group()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, nomeBox);
    QFETCH(bool, employeeZero);
    QFETCH(QStringList, queued);
    QFETCH(QString, impressoAfter);

    TestDatabase t(QStringLiteral("tst_printqueue"));
    REQUIRE_DB(t);
    t.exec("insert into cadfunc (codfunc, nome) values (1, 'JOAO')");
    if (employeeZero)
        t.exec("insert into cadfunc (codfunc, nome) values (0, 'SEM FUNCIONARIO')");
    t.exec("insert into cadprod (codprod, descricao, revenda) values (1, 'FILTRO', 'S'), (2, 'MAO DE OBRA', 'N'), "
           "(3, 'OLEO', 'S')");
    t.exec("insert into pedido (numped, tipoos, status) values (?, 'S', 'A')", {kOrder});
    t.exec("insert into problemaitens (codproblema, numped, status) values (?, ?, 'A')", {kProblem, kOrder});
    addLines(t, lines);
    // An earlier group of the problem item, not printed yet: dropped.
    t.exec("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) values (?, 9, 'N', 1, 'VELHO', ?)",
           {kOrder, kProblem});

    // The data tag in the name gives each row its own named connection.
    data::Database db(QStringLiteral("tst_printqueue_%1").arg(QTest::currentDataTag()));
    db.setSettings(t.settings());

    // The list the work screen shows for the problem item.
    data::Dataset list(db);
    list.setSql(workshop::itemListSql());
    workshop::bindItemLines(list, workshop::ProblemCode(kProblem), workshop::OrderNumber(kOrder));
    list.open();
    // Only the employeeZero row checks the count; the extra record is the duplicate that the start
    // must queue only once.
    if (employeeZero)
        QCOMPARE(list.recordCount(), lines.size() + 1);

    {
        data::Transaction tx(db);
        workshop::PrintJob job;
        job.codproblema = workshop::ProblemCode(kProblem);
        job.numped = workshop::OrderNumber(kOrder);
        job.nomeBox = nomeBox;
        // Every line's codbox is checked below against this value.
        job.assignBox = QStringLiteral("4");
        workshop::GerarImpressaoOS(db, job);
        tx.commit();
    }

    QStringList got;
    for (const QVariantList& r : t.rows("select codprod, qtde, numped, impressao, Box from imprimir where CodProblema=? "
                                        "order by codimprimir", {kProblem})) {
        // qtde is rewritten through QString::number, e.g. 2 gives "2" and 1.5 gives "1.5", to
        // match the "codprod:qtde" texts of the queued column.
        got << r.value(0).toString() + QLatin1Char(':') + QString::number(r.value(1).toDouble());
        QCOMPARE(r.value(2).toInt(), kOrder);
        QCOMPARE(r.value(3).toString(), QStringLiteral("N"));
        // Only the accented name starts with "Box S", since "BOX 1" is upper case and startsWith
        // is case-sensitive. That row expects "Box Sao Joao d Avila"; the others expect the name
        // unchanged.
        if (nomeBox.startsWith(QLatin1String("Box S")))
            QCOMPARE(r.value(4).toString(), QStringLiteral("Box Sao Joao d Avila"));
        else
            QCOMPARE(r.value(4).toString(), nomeBox);
    }
    QCOMPARE(got, queued);
    // Counting the whole table, not only kProblem, shows the VELHO row is gone and no other row
    // was added.
    QCOMPARE(t.count("imprimir"), queued.size());

    QString impresso;
    // The impresso letters are joined in coditem order, which is the order addLines inserted them;
    // e.g. "SNS" for the row with the hidden line.
    for (const QVariantList& r : t.rows("select impresso, codbox from pedidoitens order by coditem")) {
        impresso += r.value(0).toString();
        QCOMPARE(r.value(1).toInt(), 4); // every line of the problem item gets the user's box
    }
    QCOMPARE(impresso, impressoAfter);
}

// Of three lines, only one matches both kOrder and kProblem. The start must queue and mark that
// one alone and leave the other problem's queue row, with impressao 'O', in place.
void TestPrintQueue::otherGroupsAndOrdersUntouched()
{
    TestDatabase t(QStringLiteral("tst_printqueue"));
    REQUIRE_DB(t);
    t.exec("insert into cadfunc (codfunc, nome) values (1, 'JOAO')");
    t.exec("insert into cadprod (codprod, descricao, revenda) values (1, 'FILTRO', 'S')");
    t.exec("insert into pedido (numped, tipoos, status) values (?, 'S', 'A'), (?, 'S', 'A')", {kOrder, kOrder + 1});
    // A line of the same problem code on another order, and a line of
    // another problem item of the same order: neither is in the list.
    t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values "
           "(?, 1, ?, 1, 1, 'N'), (?, 1, ?, 1, 1, 'N'), (?, 1, ?, 1, 1, 'N')",
           {kOrder, kProblem, kOrder + 1, kProblem, kOrder, kOtherProblem});
    t.exec("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) values (?, 1, 'O', 1, 'B', ?)",
           {kOrder, kOtherProblem});

    data::Database db(QStringLiteral("tst_printqueue_other"));
    db.setSettings(t.settings());
    data::Transaction tx(db);
    workshop::PrintJob job;
    job.codproblema = workshop::ProblemCode(kProblem);
    job.numped = workshop::OrderNumber(kOrder);
    // assignBox is left at its default here, unlike in group().
    job.nomeBox = QStringLiteral("B");
    workshop::GerarImpressaoOS(db, job);
    tx.commit();

    // One row for kProblem: the line with the same problem code on kOrder+1 is not queued.
    QCOMPARE(t.count("imprimir", "CodProblema=?", {kProblem}), 1);
    QCOMPARE(t.count("imprimir", "CodProblema=? and impressao='O'", {kOtherProblem}), 1);
    // Exactly one of the three lines is marked, and the next count pins it to kOrder and kProblem.
    QCOMPARE(t.count("pedidoitens", "impresso='S'"), 1);
    QCOMPARE(t.count("pedidoitens", "impresso='S' and numped=? and codproblema=?", {kOrder, kProblem}), 1);
    // Without a box to assign, codbox is left alone.
    QCOMPARE(t.count("pedidoitens", "codbox is not null"), 0);
}

// The printing program appends to the queue and marks what it printed while a
// terminal's start is still open: the start holds only the rows it writes.
// The queue carries years of history and no index on CodProblema.
void TestPrintQueue::queueStaysFreeWhileAGroupIsRebuilt()
{
    TestDatabase t(QStringLiteral("tst_printqueue"));
    REQUIRE_DB(t);
    t.exec("insert into cadfunc (codfunc, nome) values (1, 'JOAO')");
    t.exec("insert into cadprod (codprod, descricao, revenda) values (1, 'FILTRO', 'S')");
    t.exec("insert into pedido (numped, tipoos, status) values (?, 'S', 'A'), (?, 'S', 'A')", {kOrder, kOrder + 1});
    t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values "
           "(?, 1, ?, 1, 1, 'N'), (?, 1, ?, 1, 1, 'N')",
           {kOrder, kProblem, kOrder + 1, kOtherProblem});
    // Adds 300 history rows, CodProblema 1001 to 1300, from the seq_1_to_300 sequence table. A
    // search by CodProblema with no index on it must pass over all of them.
    t.exec("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) "
           "select 1, 1, 'I', 1, 'HIST', 1000 + seq from seq_1_to_300");
    // A stale unprinted row of kProblem, which the open start deletes.
    t.exec("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) values (?, 9, 'N', 1, 'VELHO', ?)",
           {kOrder, kProblem});

    // Every rebuild names its group "B" and assigns box "4"; the final counts look for Box='B'.
    auto rebuild = [](data::Database& db, int order, int problem) {
        workshop::PrintJob job;
        job.codproblema = workshop::ProblemCode(problem);
        job.numped = workshop::OrderNumber(order);
        job.nomeBox = QStringLiteral("B");
        job.assignBox = QStringLiteral("4");
        workshop::GerarImpressaoOS(db, job);
    };

    data::Database db(QStringLiteral("tst_printqueue_open"));
    db.setSettings(t.settings());
    data::Transaction tx(db);
    // tx stays open while the printer's statements and the second terminal run. Any lock it took
    // on rows it did not write would make those statements hit their one-second limit.
    rebuild(db, kOrder, kProblem);

    // The printing program, which would give up after one second of waiting:
    // it appends, and marks a printed row by its key.
    QSqlQuery printer(t.admin());
    // With a one-second lock wait, a statement blocked by the open start fails instead of waiting,
    // and QVERIFY2 prints the server's error.
    QVERIFY(printer.exec(QStringLiteral("set session innodb_lock_wait_timeout = 1")));
    QVERIFY2(printer.exec(QStringLiteral("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) "
                                         "values (7, 1, 'N', 1, 'CAIXA', 999)")),
             qPrintable(printer.lastError().text()));
    // Marks one row by its key, as the printing program does.
    QVERIFY2(printer.exec(QStringLiteral("update imprimir set impressao='S' where codimprimir=5")),
             qPrintable(printer.lastError().text()));
    // Touches the other problem item's line, which the second terminal rebuilds next, so the open
    // start must hold no lock on it.
    QVERIFY2(printer.exec(QStringLiteral("update pedidoitens set qt=2 where codproblema=%1").arg(kOtherProblem)),
             qPrintable(printer.lastError().text()));

    // A second terminal's start on another order, at the same moment.
    {
        data::Database second(QStringLiteral("tst_printqueue_second"));
        second.setSettings(t.settings());
        second.open();
        // With the same one-second limit, the second rebuild would stop at the limit instead of
        // waiting if the first start's locks covered its rows.
        data::Statement(second, QStringLiteral("set session innodb_lock_wait_timeout = 1")).exec();
        data::Transaction tx2(second);
        rebuild(second, kOrder + 1, kOtherProblem);
        tx2.commit();
    }
    // Committed only after the second terminal's commit, so both starts were open at the same
    // time.
    tx.commit();

    // Each problem ends with one row named B, and the VELHO row is gone. The printer's row 999 and
    // all 300 history rows remain, the one marked by key included.
    QCOMPARE(t.count("imprimir", "CodProblema=? and Box='B'", {kProblem}), 1);
    QCOMPARE(t.count("imprimir", "CodProblema=? and Box='VELHO'", {kProblem}), 0);
    QCOMPARE(t.count("imprimir", "CodProblema=? and Box='B'", {kOtherProblem}), 1);
    QCOMPARE(t.count("imprimir", "CodProblema=999"), 1);
    QCOMPARE(t.count("imprimir", "Box='HIST'"), 300);
}

// QTEST_MAIN creates the application object and runs the private slots in the order they are
// declared.
QTEST_MAIN(TestPrintQueue)
#include "tst_printqueue.moc"
