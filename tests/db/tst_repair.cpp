// Start, finish and reopen of a repair against the real server: guards,
// refusals' inputs, completion of the order, technician record, all or
// nothing, and two terminals at once.
#include "Fixtures.h"
#include "TestDatabase.h"
#include "TwoTerminals.h"

#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "workshop/repair/Repair.h"

#include <QDate>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <barrier>
#include <thread>

using workshop::Transition;
// Registers the enum with Qt's meta-type system so QTest::addColumn<Transition> and QFETCH can
// carry it in the data rows.
Q_DECLARE_METATYPE(workshop::Transition)

namespace {

// Every seeded order line, problem item and print row belongs to this order; tests that need other
// orders use other numbers.
constexpr int kOrder = 100;
// The problem item each test acts on, unless the test says otherwise.
constexpr int kProblem = 10;
// The order's second problem item, left open by the seed, so finishing kProblem alone does not
// complete the order.
constexpr int kOther = 11;

// The description holds an apostrophe, a non-ASCII letter and a line break, so the log assertions
// show it is written exactly as given.
workshop::RepairTarget target(int codproblema = kProblem)
{
    return repairTarget(codproblema, kOrder, QStringLiteral("Barulho na roda d'água\ntraseira"));
}

} // namespace

// Each test function and each of its data rows runs against a newly constructed TestDatabase
// seeded by init().
class TestRepair : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each row starts from the seed's rows.
    void init();
    // Drops the connection before the TestDatabase that supplied its settings.
    void cleanup();

    void start_data();
    void start();
    void technician_data();
    void technician();
    void pendingRequest_data();
    void pendingRequest();
    void finish_data();
    void finish();
    void completion_data();
    void completion();
    void reopen_data();
    void reopen();
    void logRowHoldsTheDescription_data();
    void logRowHoldsTheDescription();
    void failureInTheMiddleLeavesNoTrace();
    void twoTerminalsStartAtOnce();
    void twoItemsOfOneOrderStartAtOnce();
    void lastTwoFinishesAtOnce();
    void rowHeldByAnotherSession();
    void observation_data();
    void observation();
    void observationOfTwoScreens_data();
    void observationOfTwoScreens();
    void observationOfADeletedItem();

private:
    // Inserts two employees, two products, order kOrder with its two open problem items and
    // kProblem's two unprinted lines.
    void seed();
    // Reads through the test database's own connection, so it sees what the Repair under test
    // committed.
    QString problemStatus(int codproblema = kProblem);

    // The test's own access to the schema, used for seeding and for checking results.
    std::unique_ptr<TestDatabase> m_tdb;
    // The connection the code under test writes through.
    std::unique_ptr<data::Database> m_db;
    // Counter that gives each test's connection a name not used before in this run.
    int m_conn = 0;
};

void TestRepair::init()
{
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_repair"));
    REQUIRE_DB(*m_tdb);
    // The counter makes the name differ per row, e.g. tst_repair_1, tst_repair_2.
    m_db = std::make_unique<data::Database>(QStringLiteral("tst_repair_%1").arg(++m_conn));
    // Same server and schema as the TestDatabase, reached through its settings.
    m_db->setSettings(m_tdb->settings());
    seed();
}

void TestRepair::cleanup()
{
    m_db.reset();
    m_tdb.reset();
}

void TestRepair::seed()
{
    TestDatabase& t = *m_tdb;
    // Employee 1 has box 3 and employee 5 box 2; the order starts with technician 5, so a start by
    // employee 1 shows up as technician 1 and box 3.
    t.exec("insert into cadfunc (codfunc, nome, CodBox) values (1, 'JOAO', 3), (5, 'PEDRO', 2)");
    t.exec("insert into cadprod (codprod, descricao, revenda) values (1, 'FILTRO', 'S'), (2, 'MAO DE OBRA', 'N')");
    // chamarcliente starts at 0 so the completion test can see it set to 1.
    t.exec("insert into pedido (numped, tipoos, status, codfuncTecnico, chamarcliente) values (?, 'S', 'A', 5, 0)",
           {kOrder});
    // Both problem items begin not started ('A').
    t.exec("insert into problemaitens (codproblema, numped, descricao, status) values (?, ?, 'RODA', 'A'), (?, ?, 'FREIO', 'A')",
           {kProblem, kOrder, kOther, kOrder});
    // Two unprinted lines of kProblem, a product by employee 1 and labour with employee 0; a
    // start's rebuilt print group and marked lines count these two.
    t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values "
           "(?, 1, ?, 2, 1, 'N'), (?, 2, ?, 1, 0, 'N')",
           {kOrder, kProblem, kOrder, kProblem});
}

QString TestRepair::problemStatus(int codproblema)
{
    return m_tdb->scalar("select status from problemaitens where codproblema=?", {codproblema}).toString();
}

// The status column is a QVariant so that one row can hold a NULL status.
void TestRepair::start_data()
{
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<Transition>("result");
    QTest::newRow("not started") << QVariant(QStringLiteral("A")) << Transition::Done;
    QTest::newRow("NULL status") << QVariant() << Transition::Done;
    QTest::newRow("already under repair") << QVariant(QStringLiteral("M")) << Transition::FoundUnderRepair;
    // The way back from finished is the reopen, never a start.
    QTest::newRow("finished") << QVariant(QStringLiteral("F")) << Transition::FoundFinished;
}

void TestRepair::start()
{
    QFETCH(QVariant, status);
    QFETCH(Transition, result);
    const bool moves = result == Transition::Done;
    // 'M' or 'F' means another terminal started the repair earlier, so the row gets that start's
    // stamps before the test.
    const bool earlier = status.toString() == QLatin1String("M") || status.toString() == QLatin1String("F");
    // The if() calls set the start stamps only for an earlier start, and dtfim only for 'F'; with
    // a NULL status, NULL='F' is NULL, so dtfim stays NULL.
    m_tdb->exec("update problemaitens set status=?, dtinicio=if(?, '2024-03-01', null), hrinicio=if(?, '08:00:00', null),"
                " usuario=if(?, 'BETO', null), dtfim=if(?='F', '2024-03-02', null) where codproblema=?",
                {status, earlier, earlier, earlier, status, kProblem});
    // An unprinted group queued by an earlier start: a start that does not
    // happen must leave it for the printer.
    m_tdb->exec("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) values (?, 9, 'N', 1, 'X', ?)",
                {kOrder, kProblem});
    // Lines of the order's other problem item and of another order with the
    // same product: the start's box and marking stay off them.
    m_tdb->exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso, codbox) values "
                "(?, 1, ?, 1, 1, 'N', 8), (?, 1, ?, 1, 1, 'N', 8)",
                {kOrder, kOther, kOrder + 1, kOther + 1});

    // The assertions below expect this user to have user code 7, name ANA and employee code 1.
    const workshop::UserContext u = testUser();
    workshop::Repair r(*m_db, target(), u);
    // The result tells a start from the two refusals; the rows checked next show what each one
    // left.
    QCOMPARE(r.start(), result);
    // Holds in every row: the planted lines of kOther and of order 101 keep box 8 and stay
    // unprinted.
    QCOMPARE(m_tdb->count("pedidoitens", "codproblema<>? and codbox=8 and impresso='N'", {kProblem}), 2);

    QCOMPARE(m_tdb->count("log_sistema"), moves ? 1 : 0);
    QCOMPARE(m_tdb->count("tecnicos"), moves ? 1 : 0);
    // Technician 1 is the user's employee after a start; a refused start leaves the seeded 5.
    QCOMPARE(m_tdb->scalar("select codfuncTecnico from pedido where numped=?", {kOrder}).toInt(), moves ? 1 : 5);
    QCOMPARE(problemStatus(), moves ? QStringLiteral("M") : status.toString());
    if (moves) {
        const auto row = m_tdb->rows("select dtinicio, codusur, usuario, codbox from problemaitens where codproblema=?",
                                     {kProblem}).value(0);
        QVERIFY(row.value(0).toDate().isValid());
        QCOMPARE(row.value(1).toInt(), 7);
        QCOMPARE(row.value(2).toString(), QStringLiteral("ANA"));
        // Box 3 is employee 1's CodBox in cadfunc.
        QCOMPARE(row.value(3).toInt(), 3);
        const auto log = m_tdb->rows("select log, numped, codusur, usuario, codproblema from log_sistema").value(0);
        QCOMPARE(log.value(0).toString(),
                 QStringLiteral("INICIADO O CONSERTO DO PROBLEMA: Barulho na roda d'água\ntraseira"));
        QCOMPARE(log.value(1).toInt(), kOrder);
        QCOMPARE(log.value(2).toInt(), 7);
        QCOMPARE(log.value(3).toString(), QStringLiteral("ANA"));
        QCOMPARE(log.value(4).toInt(), kProblem);
        // The group is rebuilt from the unprinted lines.
        QCOMPARE(m_tdb->count("imprimir", "CodProblema=? and impressao='N'", {kProblem}), 2);
        // Both of kProblem's seeded lines are marked printed and moved to the starting employee's
        // box.
        QCOMPARE(m_tdb->count("pedidoitens", "codproblema=? and impresso='S' and codbox=3", {kProblem}), 2);
    } else {
        // The refused start left the planted group row (product 9) in place and added no other.
        QCOMPARE(m_tdb->count("imprimir", "CodProblema=? and codprod=9 and impressao='N'", {kProblem}), 1);
        QCOMPARE(m_tdb->count("imprimir"), 1);
        QCOMPARE(m_tdb->count("pedidoitens", "codproblema=? and impresso='N'", {kProblem}), 2);
        // The other terminal's start stamps stay.
        const auto row = m_tdb->rows("select usuario, dtinicio, hrinicio, dtfim from problemaitens where codproblema=?",
                                     {kProblem}).value(0);
        QCOMPARE(row.value(0).toString(), QStringLiteral("BETO"));
        QCOMPARE(row.value(1).toDate(), QDate(2024, 3, 1));
        QCOMPARE(row.value(2).toString().left(5), QStringLiteral("08:00"));
        // dtfim is set only for an earlier finish ('F').
        QCOMPARE(row.value(3).isNull(), status.toString() != QLatin1String("F"));
    }
}

void TestRepair::technician_data()
{
    QTest::addColumn<QString>("codfunc");
    QTest::addColumn<bool>("alreadyRecorded");
    // The order's technician after the start; 5 means the seed's technician stayed.
    QTest::addColumn<int>("tecnico");      // codfuncTecnico afterwards
    QTest::addColumn<int>("recordCodfunc"); // codfunc of the technician record
    QTest::newRow("employee") << "1" << false << 1 << 1;
    QTest::newRow("employee already recorded") << "1" << true << 1 << 1;
    // An empty employee code and code 0 both leave technician 5 and give a technician record with
    // codfunc 0.
    QTest::newRow("empty CODFUNC") << "" << false << 5 << 0;
    QTest::newRow("CODFUNC 0") << "0" << false << 5 << 0;
}

void TestRepair::technician()
{
    QFETCH(QString, codfunc);
    QFETCH(bool, alreadyRecorded);
    QFETCH(int, tecnico);
    QFETCH(int, recordCodfunc);
    // Puts the record in place before the start, to show that the start does not add a second one.
    if (alreadyRecorded)
        m_tdb->exec("insert into tecnicos (codfunc, tipo, numped) values (?, 'T', ?)", {recordCodfunc, kOrder});
    const workshop::UserContext u = testUser(codfunc);
    QCOMPARE(workshop::Repair(*m_db, target(), u).start(), Transition::Done);
    QCOMPARE(m_tdb->scalar("select codfuncTecnico from pedido where numped=?", {kOrder}).toInt(), tecnico);
    // Exactly one record in every row, including the one recorded beforehand.
    QCOMPARE(m_tdb->count("tecnicos"), 1);
    QCOMPARE(m_tdb->count("tecnicos", "codfunc=? and tipo='T' and numped=?", {recordCodfunc, kOrder}), 1);
}

// Only a request with status 'P' for this same order and problem item counts as pending.
void TestRepair::pendingRequest_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("numped");
    QTest::addColumn<int>("codproblema");
    QTest::addColumn<bool>("pending");
    QTest::newRow("pending, same problem") << "P" << kOrder << kProblem << true;
    QTest::newRow("approved") << "A" << kOrder << kProblem << false;
    QTest::newRow("withdrawn") << "C" << kOrder << kProblem << false;
    QTest::newRow("pending, other problem") << "P" << kOrder << kOther << false;
    QTest::newRow("pending, other order") << "P" << kOrder + 1 << kProblem << false;
}

void TestRepair::pendingRequest()
{
    QFETCH(QString, status);
    QFETCH(int, numped);
    QFETCH(int, codproblema);
    QFETCH(bool, pending);
    m_tdb->exec("insert into solicitacaoitens (status, numped, codproblema, codprod, qt) values (?, ?, ?, 1, 1)",
                {status, numped, codproblema});
    const workshop::UserContext u = testUser();
    // Asked of a Repair with no other call made first.
    QCOMPARE(workshop::Repair(*m_db, target(), u).hasPendingRequest(), pending);
}

void TestRepair::finish_data()
{
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("moves");
    QTest::newRow("under repair") << QVariant(QStringLiteral("M")) << true << true;
    QTest::newRow("NULL status, started") << QVariant() << true << true;
    // Never started: notStarted() is true and the test ends before finish() is called.
    QTest::newRow("never started") << QVariant(QStringLiteral("A")) << false << true;
    QTest::newRow("finished elsewhere") << QVariant(QStringLiteral("F")) << true << false;
}


void TestRepair::finish()
{
    QFETCH(QVariant, status);
    QFETCH(bool, started);
    QFETCH(bool, moves);
    // dtinicio is set only for started rows, which is what notStarted() reads as started.
    m_tdb->exec("update problemaitens set status=?, dtinicio=if(?, current_date, null) where codproblema=?",
                {status, started, kProblem});
    const workshop::UserContext u = testUser();
    workshop::Repair r(*m_db, target(), u);
    // The screen refuses a finish before a start with this test.
    QCOMPARE(r.notStarted(), !started);
    // Rows that never started stop here, as the screen stops there.
    if (!started)
        return;
    const workshop::FinishResult res = r.finish();
    QCOMPARE(res.transition, moves ? Transition::Done : Transition::FoundFinished);
    // kOther is still 'A' from the seed, so no row here completes the order.
    QCOMPARE(res.orderComplete, false); // the other problem item is open
    QCOMPARE(m_tdb->count("log_sistema", "log like 'FINALIZADO%'"), moves ? 1 : 0);
    QCOMPARE(problemStatus(), moves ? QStringLiteral("F") : status.toString());
    if (moves) {
        const auto row = m_tdb->rows("select dtfim, hrfim, codusurFim, usuarioFim from problemaitens where codproblema=?",
                                     {kProblem}).value(0);
        QVERIFY(row.value(0).toDate().isValid());
        QVERIFY(!row.value(1).isNull());
        QCOMPARE(row.value(2).toInt(), 7);
        QCOMPARE(row.value(3).toString(), QStringLiteral("ANA"));
    }
    // The order's status stays 'A' whether or not the finish happened.
    QCOMPARE(m_tdb->scalar("select status from pedido where numped=?", {kOrder}).toString(), QStringLiteral("A"));
}

void TestRepair::completion_data()
{
    QTest::addColumn<QString>("otherProblem"); // state of the order's other problem item
    QTest::addColumn<QString>("orderStatus");
    QTest::addColumn<bool>("complete");
    QTest::newRow("other problem finished") << "finished" << "A" << true;
    QTest::newRow("other problem under repair") << "under repair" << "A" << false;
    QTest::newRow("other problem not started") << "not started" << "A" << false;
    // An order already awaiting pick-up ('R') still counts as complete, but keeps its earlier
    // completion stamps.
    QTest::newRow("order already awaiting pick-up") << "finished" << "R" << true;
}

void TestRepair::completion()
{
    QFETCH(QString, otherProblem);
    QFETCH(QString, orderStatus);
    QFETCH(bool, complete);
    // kProblem must be under repair with a start date for its finish to be done.
    m_tdb->exec("update problemaitens set status='M', dtinicio=current_date where codproblema=?", {kProblem});
    // For "not started", kOther keeps the seed's 'A'.
    if (otherProblem == QLatin1String("finished"))
        m_tdb->exec("update problemaitens set status='F', dtinicio=current_date, dtfim=current_date where codproblema=?", {kOther});
    else if (otherProblem == QLatin1String("under repair"))
        m_tdb->exec("update problemaitens set status='M', dtinicio=current_date where codproblema=?", {kOther});
    const bool alreadyR = orderStatus == QLatin1String("R");
    // Fixed old stamps from another user, so any overwrite by this finish would show.
    if (alreadyR)
        m_tdb->exec("update pedido set status='R', dtconclusaoos='2020-01-02', usuarioaguardaretirada='OUTRO', "
                    "codusuarioaguadaretirarada=2, codfuncfechaos=2 where numped=?", {kOrder});

    const workshop::UserContext u = testUser();
    const workshop::FinishResult res = workshop::Repair(*m_db, target(), u).finish();
    QCOMPARE(res.transition, Transition::Done);
    QCOMPARE(res.orderComplete, complete);

    const auto order = m_tdb->rows("select status, dtconclusaoos, usuarioaguardaretirada, codusuarioaguadaretirarada, "
                                   "codfuncfechaos, chamarcliente from pedido where numped=?", {kOrder}).value(0);
    // chamarcliente becomes 1 on every completion, including the already-'R' row.
    QCOMPARE(order.value(5).toInt(), complete ? 1 : 0);
    if (!complete) {
        QCOMPARE(order.value(0).toString(), QStringLiteral("A"));
        QVERIFY(order.value(1).isNull());
        return;
    }
    QCOMPARE(order.value(0).toString(), QStringLiteral("R"));
    if (alreadyR) {
        // Its completion stamps stay those of the first completion.
        QCOMPARE(order.value(1).toDate(), QDate(2020, 1, 2));
        QCOMPARE(order.value(2).toString(), QStringLiteral("OUTRO"));
        QCOMPARE(order.value(3).toInt(), 2);
        QCOMPARE(order.value(4).toInt(), 2);
    } else {
        QCOMPARE(order.value(1).toDate(), QDate::currentDate());
        // The pick-up user field begins with the user name and " - " and has three parts split by
        // " - ".
        QVERIFY2(order.value(2).toString().startsWith(QStringLiteral("ANA - ")), qPrintable(order.value(2).toString()));
        QCOMPARE(order.value(2).toString().count(QStringLiteral(" - ")), 2);
        QCOMPARE(order.value(3).toInt(), 7);
        QCOMPARE(order.value(4).toInt(), 7); // the user code, not the employee code
    }
}

void TestRepair::reopen_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<Transition>("result");
    QTest::newRow("finished") << "F" << Transition::Done;
    QTest::newRow("reopened elsewhere") << "M" << Transition::FoundUnderRepair;
    QTest::newRow("never started") << "A" << Transition::FoundNotStarted;
}

void TestRepair::reopen()
{
    QFETCH(QString, status);
    QFETCH(Transition, result);
    const bool moves = result == Transition::Done;
    const bool started = status != QLatin1String("A");
    // Writes a full earlier start (user 4) and finish; hrfim and the finishing user are set for
    // 'M' too, to show that a reopen keeps them.
    if (started)
        m_tdb->exec("update problemaitens set status=?, dtinicio='2024-03-01', hrinicio='08:00:00', codusur=4, usuario='BETO', "
                    "dtfim=if(?='F', '2024-03-02', null), hrfim='17:00:00', codusurFim=4, usuarioFim='BETO' where codproblema=?",
                    {status, status, kProblem});
    // The order awaits pick-up before the reopen, to show the reopen leaves it so.
    m_tdb->exec("update pedido set status='R' where numped=?", {kOrder});

    const workshop::UserContext u = testUser();
    QCOMPARE(workshop::Repair(*m_db, target(), u).reopen(), result);

    const auto row = m_tdb->rows("select status, dtfim, dtinicio, hrinicio, usuario, hrfim, codusurFim, usuarioFim "
                                 "from problemaitens where codproblema=?", {kProblem}).value(0);
    // A finished item goes back to 'M', an item under repair stays 'M', a never-started one stays
    // 'A'.
    QCOMPARE(row.value(0).toString(), started ? QStringLiteral("M") : QStringLiteral("A"));
    // Holds in every row: a reopen clears dtfim, and the other rows had none.
    QVERIFY(row.value(1).isNull());
    QCOMPARE(m_tdb->count("log_sistema"), moves ? 1 : 0);
    if (!started) {
        // A reopen of a problem item that was never started changes nothing.
        QVERIFY(row.value(2).isNull());
        QVERIFY(row.value(4).isNull());
        return;
    }
    // What the start and the earlier finish wrote stays.
    QCOMPARE(row.value(2).toDate(), QDate(2024, 3, 1));
    QCOMPARE(row.value(3).toString().left(5), QStringLiteral("08:00"));
    QCOMPARE(row.value(4).toString(), QStringLiteral("BETO"));
    // Only dtfim is cleared: hrfim and the finishing user's code and name stay.
    QCOMPARE(row.value(5).toString().left(5), QStringLiteral("17:00"));
    QCOMPARE(row.value(6).toInt(), 4);
    QCOMPARE(row.value(7).toString(), QStringLiteral("BETO"));
    QCOMPARE(m_tdb->count("log_sistema", "log like 'REABERTURA DO CONSERTO DO PROBLEMA: %'"), moves ? 1 : 0);
    // The order is not touched by a reopen.
    QCOMPARE(m_tdb->scalar("select status from pedido where numped=?", {kOrder}).toString(), QStringLiteral("R"));
}

// The log row is the action's text followed by the description exactly as
// held: a backslash before a quote and a name after a colon are plain text.
void TestRepair::logRowHoldsTheDescription_data()
{
    QTest::addColumn<QString>("transition");
    QTest::addColumn<QString>("action");
    // Each action's text is a constant from the workshop code; the expected row is that text
    // followed by the description.
    QTest::newRow("start") << "start" << QString::fromLatin1(workshop::LogIniciado);
    QTest::newRow("finish") << "finish" << QString::fromLatin1(workshop::LogFinalizado);
    QTest::newRow("reopen") << "reopen" << QString::fromLatin1(workshop::LogReabertura);
}

void TestRepair::logRowHoldsTheDescription()
{
    QFETCH(QString, transition);
    QFETCH(QString, action);
    // Puts the item in the state its transition needs: under repair before a finish, finished
    // before a reopen.
    if (transition == QLatin1String("finish"))
        m_tdb->exec("update problemaitens set status='M', dtinicio=current_date where codproblema=?", {kProblem});
    else if (transition == QLatin1String("reopen"))
        m_tdb->exec("update problemaitens set status='F', dtinicio=current_date, dtfim=current_date "
                    "where codproblema=?", {kProblem});
    workshop::RepairTarget t = target();
    // In C++ the literal holds one backslash, then a quote, then ":x", all of which must be stored
    // as written.
    t.descricao = QStringLiteral("roda \\' traseira :x");
    const workshop::UserContext u = testUser();
    workshop::Repair r(*m_db, t, u);
    // Runs the transition named by the row; finish's transition is read from its FinishResult.
    const Transition done = transition == QLatin1String("start") ? r.start()
        : transition == QLatin1String("finish")                  ? r.finish().transition
                                                                 : r.reopen();
    QCOMPARE(done, Transition::Done);
    QCOMPARE(m_tdb->count("log_sistema"), 1);
    QCOMPARE(m_tdb->scalar("select log from log_sistema").toString(), action + t.descricao);
    // Compares the column's bytes with the UTF-8 of the expected text, so a change of encoding or
    // escaping shows even where a text comparison might not.
    QCOMPARE(m_tdb->scalar("select hex(log) from log_sistema").toString(),
             QString::fromLatin1((action + t.descricao).toUtf8().toHex().toUpper()));
}

void TestRepair::failureInTheMiddleLeavesNoTrace()
{
    // A database user that may do everything but add rows to the print
    // queue: the start fails after its earlier writes, including the drop of
    // the problem item's earlier group.
    TestDatabase& t = *m_tdb;
    // Drops a user left from an earlier run, so the create that follows cannot fail.
    t.exec("drop user if exists 'vt_noprint'@'%'");
    t.exec("create user 'vt_noprint'@'%' identified by 'sem-impressao'");
    // Every table of the test schema gets its own grant.
    const QList<QVariantList> tables = t.rows("select table_name from information_schema.tables where table_schema=?",
                                              {t.name()});
    for (const QVariantList& table : tables) {
        const QString name = table.value(0).toString();
        // imprimir is granted without insert, so the start can delete the old group but cannot add
        // the new one.
        const QString privileges = name.compare(QLatin1String("imprimir"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("select, update, delete")
            : QStringLiteral("select, insert, update, delete");
        t.exec(QStringLiteral("grant %1 on `%2`.`%3` to 'vt_noprint'@'%'").arg(privileges, t.name(), name));
    }
    // The earlier group the start drops before it fails; after the failure it must be there again.
    t.exec("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) values (?, 9, 'N', 1, 'X', ?)",
           {kOrder, kProblem});

    // A copy of the test settings with only the user and password changed.
    data::ConnectionSettings s = t.settings();
    s.user = QStringLiteral("vt_noprint");
    s.password = QStringLiteral("sem-impressao");
    {
        data::Database limited(QStringLiteral("tst_repair_limited"));
        limited.setSettings(s);
        const workshop::UserContext u = testUser();
        bool failed = false;
        try {
            workshop::Repair(limited, target(), u).start();
        } catch (const data::DbError& e) {
            failed = true;
            // The error names imprimir, showing the failure came at the print queue, after the
            // earlier writes.
            QVERIFY2(e.message().contains(QStringLiteral("imprimir"), Qt::CaseInsensitive), qPrintable(e.message()));
        }
        QVERIFY(failed);
    }
    t.exec("drop user if exists 'vt_noprint'@'%'");

    // Each check below finds the seed's state: status, start date, log, technician, lines and
    // print queue.
    QCOMPARE(problemStatus(), QStringLiteral("A"));
    QVERIFY(t.scalar("select dtinicio from problemaitens where codproblema=?", {kProblem}).isNull());
    QCOMPARE(t.count("log_sistema"), 0);
    QCOMPARE(t.count("tecnicos"), 0);
    QCOMPARE(t.scalar("select codfuncTecnico from pedido where numped=?", {kOrder}).toInt(), 5);
    // Both seeded lines are still unprinted and without a box.
    QCOMPARE(t.count("pedidoitens", "impresso='N' and codbox is null"), 2);
    QCOMPARE(t.count("imprimir"), 1);
    QCOMPARE(t.count("imprimir", "codprod=9 and impressao='N'"), 1);
}

void TestRepair::twoTerminalsStartAtOnce()
{
    const data::ConnectionSettings s = m_tdb->settings();
    const workshop::UserContext u = testUser();
    // How many terminals' starts were done, and how many were refused.
    std::atomic<int> done{0};
    std::atomic<int> already{0};
    std::atomic<int> errors{0};
    // Stays -1 unless the refused terminal stores its Transition here.
    std::atomic<int> refusal{-1};
    // ready counts terminals whose connection is open; go lets both start at the same moment, so
    // the starts overlap.
    QSemaphore ready;
    QSemaphore go;
    auto terminal = [&](int n) {
        // Each thread builds its own Database with its own name, since a Qt SQL connection is used
        // in the thread that made it.
        return QThread::create([&, n] {
            data::Database db(QStringLiteral("tst_repair_terminal_%1").arg(n));
            db.setSettings(s);
            try {
                // Opening before ready keeps the connection time out of the race.
                db.open();
                ready.release();
                go.acquire();
                const Transition t = workshop::Repair(db, target(), u).start();
                (t == Transition::Done ? done : already)++;
                if (t != Transition::Done)
                    refusal = int(t);
            } catch (const data::DbError& e) {
                qWarning("terminal %d: %s", n, qPrintable(e.message()));
                errors++;
                // Released on failure too, so the main thread's acquire(2) does not wait forever.
                ready.release();
            }
        });
    };
    std::unique_ptr<QThread> a(terminal(1));
    std::unique_ptr<QThread> b(terminal(2));
    a->start();
    b->start();
    // Waits until both terminals are connected before letting them go.
    ready.acquire(2);
    go.release(2);
    // Bounds each wait at 30 seconds, so a hang fails the test instead of blocking it.
    QVERIFY(a->wait(30000));
    QVERIFY(b->wait(30000));

    QCOMPARE(errors.load(), 0);
    QCOMPARE(done.load(), 1);
    QCOMPARE(already.load(), 1);
    // The loser is told the item is already under repair, not given an error.
    QCOMPARE(refusal.load(), int(Transition::FoundUnderRepair));
    QCOMPARE(m_tdb->count("log_sistema"), 1);
    QCOMPARE(m_tdb->count("tecnicos"), 1);
    // The group the first start built is still whole.
    QCOMPARE(m_tdb->count("imprimir", "CodProblema=? and impressao='N'", {kProblem}), 2);
    // The second start added no print row and dropped none of the first one's two.
    QCOMPARE(m_tdb->count("imprimir"), 2);
}

// Two terminals start two different problem items of one order at the same
// moment, by a user whose employee code is 0: no update of the order's row
// orders them, so only the lock of the order keeps the technician record's
// check and insert from running side by side. Each start is slowed after
// its problem item's update (the log row's trigger sleeps), which is where
// two unserialised starts would both find no record and both add one.
void TestRepair::twoItemsOfOneOrderStartAtOnce()
{
    // Eight orders, started in eight rounds, give the race more chances to show.
    constexpr int rounds = 8;
    TestDatabase& t = *m_tdb;
    // Each log row's insert sleeps 0.2 s, which stretches every start after its problem item's
    // update.
    t.exec("create trigger vt_slow_log after insert on log_sistema for each row set @vt_slow = sleep(0.2)");
    for (int i = 0; i < rounds; ++i) {
        // Round i uses order 400+i with problem items 4000+2i and 4001+2i; for i = 3, order 403
        // with items 4006 and 4007.
        const int order = 400 + i;
        // Technician 0 and a user with employee code 0 mean no start needs to update the order's
        // row.
        t.exec("insert into pedido (numped, tipoos, status, codfuncTecnico, chamarcliente) values (?, 'S', 'A', 0, 0)",
               {order});
        t.exec("insert into problemaitens (codproblema, numped, status) values (?, ?, 'A'), (?, ?, 'A')",
               {4000 + 2 * i, order, 4001 + 2 * i, order});
        t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values "
               "(?, 1, ?, 1, 0, 'N'), (?, 1, ?, 1, 0, 'N')",
               {order, 4000 + 2 * i, order, 4001 + 2 * i});
    }
    const data::ConnectionSettings s = t.settings();
    const workshop::UserContext u = testUser(QStringLiteral("0"));
    std::atomic<int> errors{0};
    // The two terminals of a round start that round's two items, 4000+2i+n; the helper's result is
    // added to errors, which must end at 0.
    errors += runTwoTerminals(s, QStringLiteral("tst_repair_items"), rounds, [&](data::Database& db, int n, int i) {
        if (workshop::Repair(db, repairTarget(4000 + 2 * i + n, 400 + i), u).start() != Transition::Done)
            errors++;
    });

    QCOMPARE(errors.load(), 0);
    for (int i = 0; i < rounds; ++i) {
        // Both items of each order are under repair, and there is exactly one record with codfunc
        // 0 and type 'T'.
        QCOMPARE(t.count("problemaitens", "numped=? and status='M'", {400 + i}), 2);
        QCOMPARE(t.count("tecnicos", "numped=?", {400 + i}), 1);
        QCOMPARE(t.count("tecnicos", "numped=? and codfunc=0 and tipo='T'", {400 + i}), 1);
    }
}

// The order's last two open problem items are finished on two terminals at
// the same moment. Each finish's transaction is slowed after its update (the
// log row's trigger sleeps), which is exactly where two unserialised finishes
// would both miss the other's uncommitted finish and leave the order open.
void TestRepair::lastTwoFinishesAtOnce()
{
    constexpr int rounds = 8;
    TestDatabase& t = *m_tdb;
    t.exec("create trigger vt_slow_log after insert on log_sistema for each row set @vt_slow = sleep(0.2)");
    for (int i = 0; i < rounds; ++i) {
        // Round i uses order 300+i with items 3000+2i and 3001+2i, both under repair.
        const int order = 300 + i;
        t.exec("insert into pedido (numped, tipoos, status, codfuncTecnico, chamarcliente) values (?, 'S', 'A', 5, 0)",
               {order});
        t.exec("insert into problemaitens (codproblema, numped, status, dtinicio) values (?, ?, 'M', current_date), "
               "(?, ?, 'M', current_date)",
               {3000 + 2 * i, order, 3001 + 2 * i, order});
    }
    const data::ConnectionSettings s = t.settings();
    const workshop::UserContext u = testUser();
    std::atomic<int> errors{0};
    // One counter per round: exactly one of its two finishes must report the order complete.
    std::atomic<int> completions[rounds] = {};
    errors += runTwoTerminals(s, QStringLiteral("tst_repair_finish"), rounds, [&](data::Database& db, int n, int i) {
        const workshop::FinishResult r = workshop::Repair(db, repairTarget(3000 + 2 * i + n, 300 + i), u).finish();
        if (r.transition != Transition::Done)
            errors++;
        if (r.orderComplete)
            completions[i]++;
    });

    QCOMPARE(errors.load(), 0);
    for (int i = 0; i < rounds; ++i) {
        // One completion per round: neither missed, nor reported by both.
        QCOMPARE(completions[i].load(), 1);
        const auto order = t.rows("select status, chamarcliente from pedido where numped=?", {300 + i}).value(0);
        // Each order ends awaiting pick-up with chamarcliente 1.
        QCOMPARE(order.value(0).toString(), QStringLiteral("R"));
        QCOMPARE(order.value(1).toInt(), 1);
    }
}

// Another session holds the problem item's row: the start gives up after the
// session's lock wait, well before the read time-out, says the record is in
// use, and leaves nothing behind; the connection stays usable.
void TestRepair::rowHeldByAnotherSession()
{
    // A session on the test database's admin connection.
    QSqlQuery other(m_tdb->admin());
    QVERIFY(other.exec(QStringLiteral("start transaction")));
    // Holds kProblem's row lock inside the open transaction until the rollback below.
    QVERIFY(other.exec(QStringLiteral("select * from problemaitens where codproblema=%1 for update").arg(kProblem)));

    const workshop::UserContext u = testUser();
    bool inUse = false;
    try {
        // Blocks on the held row until the lock wait runs out, then throws.
        workshop::Repair(*m_db, target(), u).start();
    } catch (const data::DbError& e) {
        inUse = e.recordInUse();
        QVERIFY(!e.connectionLost());
        // The message starts with the record-in-use text and also carries the server's own text.
        QVERIFY2(e.message().startsWith(data::recordInUseText()), qPrintable(e.message()));
        QVERIFY2(e.message().contains(e.serverText()), qPrintable(e.message()));
    }
    // The lock is let go before any check, so a failing check cannot leave the row held for the
    // rest of the test.
    QVERIFY(other.exec(QStringLiteral("rollback")));
    // Told as a held row (the lock wait ran out), not as a lost connection
    // after the read time-out.
    QVERIFY(inUse);

    // Nothing of the failed start is left: status, log, technician record, print queue.
    QCOMPARE(problemStatus(), QStringLiteral("A"));
    QCOMPARE(m_tdb->count("log_sistema"), 0);
    QCOMPARE(m_tdb->count("tecnicos"), 0);
    QCOMPARE(m_tdb->count("imprimir"), 0);
    // Once the row is free the same connection starts the repair.
    QCOMPARE(workshop::Repair(*m_db, target(), u).start(), Transition::Done);
}

void TestRepair::observation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("usurObsBefore"); // in the database
    QTest::addColumn<bool>("heldEmpty");        // what the screen's row says
    QTest::addColumn<QString>("usurObsAfter");
    // A stamp needs six characters after trimming, inner blanks counted: "\n ab  ef \n" trims to
    // "ab  ef", six, and stamps; " \t abcde\r\n\n" trims to five and does not.
    QTest::newRow("six characters") << "abcdef" << "" << true << "ANA";
    QTest::newRow("five characters") << "abcde" << "" << true << "";
    QTest::newRow("five after trimming blanks and line breaks") << " \t abcde\r\n\n" << "" << true << "";
    QTest::newRow("six inside blanks") << "\n ab  ef \n" << "" << true << "ANA";
    // An existing stamp is kept, whether the screen knew of it or not.
    QTest::newRow("already stamped") << "abcdefgh" << "BETO" << false << "BETO";
    // The screen's row said empty, but the database holds a stamp, and that stamp stays.
    QTest::newRow("stamped elsewhere meanwhile") << "abcdefgh" << "BETO" << true << "BETO";
}

void TestRepair::observation()
{
    QFETCH(QString, text);
    QFETCH(QString, usurObsBefore);
    QFETCH(bool, heldEmpty);
    QFETCH(QString, usurObsAfter);
    if (!usurObsBefore.isEmpty())
        m_tdb->exec("update problemaitens set UsurObs=?, CodUsurObs=4 where codproblema=?", {usurObsBefore, kProblem});
    const workshop::UserContext u = testUser();
    // An empty loaded text: this screen showed no earlier observation.
    const bool stamped = workshop::Repair(*m_db, target(), u).postObservation(text, QString(), heldEmpty).stamped;
    QCOMPARE(stamped, usurObsAfter == QLatin1String("ANA"));
    const auto row = m_tdb->rows("select ObsMecanico, UsurObs, CodUsurObs from problemaitens where codproblema=?",
                                 {kProblem}).value(0);
    // The text is stored exactly as posted, blanks and line breaks included.
    QCOMPARE(row.value(0).toString(), text);
    QCOMPARE(row.value(1).toString(), usurObsAfter);
    if (stamped)
        QCOMPARE(row.value(2).toInt(), 7);
}

// Two screens opened on the same problem item with the same observation;
// the other one saved a newer text first. What this screen posts then.
void TestRepair::observationOfTwoScreens_data()
{
    QTest::addColumn<QString>("loaded");   // what both screens showed
    QTest::addColumn<QString>("colleague"); // what the other screen saved meanwhile
    QTest::addColumn<QString>("typed");     // this screen's text when it posts
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<QString>("stored");
    QTest::newRow("nothing typed here: the colleague's text stays")
        << "troca de oleo" << "troca de oleo e filtro" << "troca de oleo" << false << false << "troca de oleo e filtro";
    QTest::newRow("nobody else wrote")
        << "troca de oleo" << "" << "troca de oleo; vazamento" << true << false << "troca de oleo; vazamento";
    QTest::newRow("both added: the colleague's first, then what was added here")
        << "troca de oleo" << "troca de oleo e filtro" << "troca de oleo\nbarulho na roda" << true << true
        << "troca de oleo e filtro\nbarulho na roda";
    QTest::newRow("rewritten here: the whole text after the colleague's")
        << "troca de oleo" << "troca de oleo e filtro" << "revisar freios" << true << true
        << "troca de oleo e filtro\nrevisar freios";
    QTest::newRow("the same text saved on both") << "" << "pastilhas novas" << "pastilhas novas" << false << false
                                                 << "pastilhas novas";
}

void TestRepair::observationOfTwoScreens()
{
    QFETCH(QString, loaded);
    QFETCH(QString, colleague);
    QFETCH(QString, typed);
    QFETCH(bool, written);
    QFETCH(bool, merged);
    QFETCH(QString, stored);
    // The database holds the colleague's text, or the loaded text when no colleague wrote.
    m_tdb->exec("update problemaitens set ObsMecanico=? where codproblema=?",
                {colleague.isEmpty() ? loaded : colleague, kProblem});
    const workshop::UserContext u = testUser();
    // heldEmpty is false, so only the write and the merge are at stake here.
    const workshop::ObservationPost r = workshop::Repair(*m_db, target(), u).postObservation(typed, loaded, false);
    QCOMPARE(r.written, written);
    QCOMPARE(r.merged, merged);
    // r.stored is checked only when written; the column is checked in every row.
    if (written)
        QCOMPARE(r.stored, stored);
    QCOMPARE(m_tdb->scalar("select ObsMecanico from problemaitens where codproblema=?", {kProblem}).toString(), stored);
}

// The problem item was deleted on another terminal while the screen was
// open: nothing is written, and the answer says so rather than "done".
void TestRepair::observationOfADeletedItem()
{
    // The row is gone before the post, as if deleted on another terminal.
    m_tdb->exec("delete from problemaitens where codproblema=?", {kProblem});
    const workshop::UserContext u = testUser();
    const workshop::ObservationPost r =
        workshop::Repair(*m_db, target(), u).postObservation(QStringLiteral("folga na bucha"), QString(), true);
    QVERIFY(r.gone);
    QVERIFY(!r.written);
    QVERIFY(!r.stamped);
    // A deleted item is reported through gone, with no refusal text.
    QVERIFY(r.refusal.isEmpty());
}

QTEST_MAIN(TestRepair)
#include "tst_repair.moc"
