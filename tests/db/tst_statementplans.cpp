// Every statement the terminal sends, as the server would plan it on a
// garage with years behind it: the history outnumbers the open work a
// hundredfold, and every index --check advises is in place. A plan that
// reads a big table whole, or nearly as many rows as it holds, reads in
// proportion to the history, and fails here with the statement named.
//
// The statements are taken from where they live: every raw string literal
// of the workshop's sources that is a statement (a list of keys or a
// fragment filled in by the code is filled with one of its own), and the
// statements the code builds whole, from their functions. Each named value
// is bound to a plausible one: an open order, a problem under repair, a
// recent date, a user.
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardCounts.h"
#include "workshop/board/BoardQueries.h"
#include "workshop/report/DayReportQueries.h"
#include "workshop/checks/IndexAdvice.h"
#include "workshop/repair/ItemLines.h"
#include "workshop/parts/ProductSearchSql.h"
#include "workshop/repair/RepairEvents.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The tables that grow with the history; the others (users, products,
// boxes, the print queue) hold what the garage is, not what it did.
const QStringList kHistoryTables = {u"pedido"_qs, u"problemaitens"_qs, u"pedidoitens"_qs, u"solicitacaoitens"_qs,
                                    u"log_sistema"_qs};

struct Candidate
{
    QString origin; // file and line, or the function
    QString sql;
};

// The raw string literals of the sources that are statements.
QList<Candidate> statementsOfSources(const QString& dir)
{
    QList<Candidate> out;
    static const QRegularExpression literal(QStringLiteral(R"re(R"\((.*?)\)")re"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression firstWord(QStringLiteral(R"(^\s*\(?\s*(\w+))"));
    QDirIterator it(dir, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        auto m = literal.globalMatch(text);
        while (m.hasNext()) {
            const auto match = m.next();
            const QString sql = match.captured(1);
            const QString word = firstWord.match(sql).captured(1).toLower();
            if (!QStringList{u"select"_qs, u"update"_qs, u"delete"_qs, u"insert"_qs}.contains(word))
                continue;
            const int line = text.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
            out.append({QFileInfo(path).fileName() + u':' + QString::number(line), sql});
        }
    }
    return out;
}

// Fills what the code fills in: a list of keys after IN, the kind column of
// the log's rows; anything else is left, and the statement is taken from its
// function instead.
bool fillFragments(QString& sql)
{
    static const QRegularExpression list(QStringLiteral(R"(\bin\s+(%\d|\(%\d\)))"),
                                         QRegularExpression::CaseInsensitiveOption);
    sql.replace(list, QStringLiteral("in (:k0, :k1, :k2)"));
    // A column picked by the code; a compared text in its comparable form.
    sql.replace(QRegularExpression(QStringLiteral(R"(\bselect\s+%\d)"), QRegularExpression::CaseInsensitiveOption),
                QStringLiteral("select *"));
    sql.replace(QRegularExpression(QStringLiteral(R"(=\s*%(\d))")), QStringLiteral("= :texto\\1"));
    if (sql.contains(QLatin1String("log_sistema"))) {
        // A condition after AND is the rows that are events; any other
        // fragment is their columns.
        sql.replace(QRegularExpression(QStringLiteral(R"(\band\s+%\d)")),
                    QStringLiteral("and ") + workshop::repairLogEventCondition());
        sql.replace(QRegularExpression(QStringLiteral(R"(%\d)")), workshop::repairLogEventColumns());
    }
    return !sql.contains(QRegularExpression(QStringLiteral(R"(%\d)")));
}

// A plausible value for each named value, by its name.
QVariant plausible(const QString& name, qint64 openOrder, qint64 openProblem)
{
    const QString n = name.toLower();
    const QDate today = QDate::currentDate();
    if (n == u"de"_qs || n == u"desde"_qs || n.startsWith(u"dt"_qs) || n.startsWith(u"data"_qs))
        return today;
    if (n == u"ate"_qs)
        return today;
    if (n.startsWith(u"hr"_qs) || n.startsWith(u"hora"_qs))
        return QStringLiteral("10:00:00");
    if (n.contains(u"numped"_qs) || (n.startsWith(u"n"_qs) && n.size() <= 3))
        return openOrder;
    if (n.contains(u"codproblema"_qs) || (n.startsWith(u"k"_qs) && n.size() <= 3))
        return openProblem;
    if (n.contains(u"placa"_qs) || n.contains(u"log"_qs) || n.contains(u"usuario"_qs) || n.contains(u"nome"_qs)
        || n.contains(u"texto"_qs) || n.contains(u"descricao"_qs) || n.contains(u"senha"_qs) || n.contains(u"obs"_qs))
        return QStringLiteral("ABC%");
    return 5;
}

} // namespace

class TestStatementPlans : public QObject
{
    Q_OBJECT

private slots:
    void noPlanReadsTheHistory();
};

void TestStatementPlans::noPlanReadsTheHistory()
{
    TestDatabase t(QStringLiteral("tst_statementplans"));
    REQUIRE_DB(t);
    // 6,000 orders of history and 60 open; 12,000 finished problem items and
    // 120 open; 60,000 log rows; 12,000 parts requests and order items.
    t.exec("insert into cadmoeda values (1, 'REAL')");
    t.exec("insert into cadcliente (codcli, cliente) values (1, 'ANA')");
    t.exec("insert into pedido (numped, codcli, tipoos, tipopedido, status, dtpedido, dtfatura, codmoeda, codfuncTecnico, "
           "placa) select seq, 1, 'S', 'I', if(seq % 2, 'E', 'F'), '2020-01-01' + interval (seq % 1500) day, "
           "'2020-02-01' + interval (seq % 1500) day, 1, 5, concat('HIS', seq) from seq_1_to_6000");
    t.exec("insert into pedido (numped, codcli, tipoos, tipopedido, status, dtpedido, codmoeda, codfuncTecnico, placa) "
           "select 10000 + seq, 1, 'S', 'I', if(seq % 2, 'I', 'A'), curdate(), 1, seq % 2 * 5, concat('ABC', seq) "
           "from seq_1_to_60");
    t.exec("insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario, dtinicio, hrinicio, "
           "codusurFim, usuarioFim, dtfim, hrfim) select seq, 1 + seq % 6000, 'X', 'F', 5, 'ANA', "
           "'2020-01-01' + interval (seq % 1500) day, '08:00:00', 5, 'ANA', '2020-01-01' + interval (seq % 1500) day, "
           "'10:00:00' from seq_1_to_12000");
    t.exec("insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario, dtinicio, hrinicio) "
           "select 20000 + seq, 10000 + 1 + seq % 60, 'Y', if(seq % 2, 'M', null), 5, 'ANA', curdate(), '08:00:00' "
           "from seq_1_to_120");
    t.exec("insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) "
           "select '2020-01-01' + interval (seq % 1500) day, '09:00:00', "
           "if(seq % 3, 'ALTERADO PELO ESCRITORIO', 'PAUSADO O CONSERTO DO PROBLEMA: X'), 1 + seq % 6000, 5, 'ANA', "
           "1 + seq % 12000 from seq_1_to_60000");
    t.exec("insert into solicitacaoitens (numped, codproblema, status, codprod, qt, codusur, dtsolicitacao) "
           "select 1 + seq % 6000, 1 + seq % 12000, 'A', 1, 1, 5, '2020-01-01' + interval (seq % 1500) day "
           "from seq_1_to_12000");
    t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, impresso) select 1 + seq % 6000, 1, "
           "1 + seq % 12000, 1, 'S' from seq_1_to_12000");
    t.exec("analyze table pedido, problemaitens, pedidoitens, solicitacaoitens, log_sistema");
    QHash<QString, qint64> sizes;
    for (const QString& table : kHistoryTables)
        sizes.insert(table, t.count(table));

    QList<Candidate> statements = statementsOfSources(QStringLiteral(VANTOREL_SOURCE_DIR "/workshop"));
    QVERIFY2(statements.size() >= 50, qPrintable(QString::number(statements.size())));
    QStringList built;
    for (Candidate& c : statements) {
        if (!fillFragments(c.sql))
            built << c.origin;
    }
    statements.removeIf([](const Candidate& c) { return c.sql.contains(QRegularExpression(QStringLiteral(R"(%\d)"))); });
    // Those the code builds whole.
    statements.append({u"boardAndWaitingSql()"_qs, workshop::boardAndWaitingSql()});
    statements.append({u"boardCountsSql(3)"_qs, workshop::boardCountsSql(3)});
    statements.append({u"underRepairSql(3)"_qs, workshop::underRepairSql(3)});
    statements.append({u"repairLogEventsSql(3)"_qs, workshop::repairLogEventsSql(3)});
    statements.append({u"reportLogSql()"_qs, workshop::reportLogSql()});
    statements.append({u"itemListSql()"_qs, workshop::itemListSql()});
    statements.append({u"itemKeysSql()"_qs, workshop::itemKeysSql()});
    for (int type = 0; type < 3; ++type)
        statements.append({u"productSearchSql(%1)"_qs.arg(type), workshop::productSearchSql(type, true)});

    qInfo("%d statements; taken from their functions instead of their pieces: %s", int(statements.size()),
          qPrintable(built.join(u", "_qs)));

    data::Database db(QStringLiteral("tst_statementplans"));
    db.setSettings(t.settings());
    QVERIFY(db.open());
    QStringList failures;
    QStringList refused;
    const auto check = [&] {
        failures.clear();
        refused.clear();
        static const QRegularExpression placeholder(QStringLiteral(R"((?<![:\w]):([A-Za-z_]\w*))"));
        for (const Candidate& c : std::as_const(statements)) {
            // An insert of values reads nothing (its plan names the table it
            // writes, with no rows).
            const bool insertsValues = c.sql.trimmed().startsWith(u"insert"_qs, Qt::CaseInsensitive)
                && !c.sql.contains(u"select"_qs, Qt::CaseInsensitive);
            if (insertsValues)
                continue;
            data::Statement plan(db, QStringLiteral("explain ") + c.sql);
            // Bound by name, the quoted text left alone (a name inside quotes is
            // not a placeholder; binding one that is not there does no harm).
            auto m = placeholder.globalMatch(c.sql);
            QSet<QString> names;
            while (m.hasNext())
                names.insert(m.next().captured(1));
            for (const QString& n : names)
                plan.bind(n, plausible(n, 10001, 20001));
            try {
                plan.exec();
            } catch (const data::DbError& e) {
                refused << c.origin + u": "_qs + e.message();
                continue;
            }
            while (plan.next()) {
                const QString table = plan.value(QStringLiteral("table")).toString();
                if (!sizes.contains(table))
                    continue;
                const QString type = plan.value(QStringLiteral("type")).toString();
                const qint64 rows = plan.value(QStringLiteral("rows")).toLongLong();
                const qint64 size = sizes.value(table);
                // A whole pass (the table, or a whole index), or a plan that
                // expects to meet a tenth of the table's rows or more.
                if (type == u"ALL"_qs || type == u"index"_qs || rows * 10 >= size)
                    failures << u"%1: %2 %3, %4 de %5 linhas\n%6"_qs.arg(c.origin, table, type).arg(rows).arg(size).arg(
                        c.sql.simplified().left(300));
            }
        }
    };
    // Without the advised indexes the check finds what --check would
    // advise: the board reads pedido whole, a repair's log rows the log.
    check();
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join(u"\n"_qs)));
    const QString before = failures.join(u"\n"_qs);
    QVERIFY2(before.contains(u"boardAndWaitingSql(): pedido ALL"_qs), qPrintable(before.left(2000)));
    QVERIFY2(before.contains(u"repairLogEventsSql(3): log_sistema ALL"_qs), qPrintable(before.left(2000)));

    // What --check advises, as IT would create it.
    t.exec(workshop::boardIndexStatement());
    for (const QString& create : workshop::historyIndexStatements())
        t.exec(create);
    t.exec("analyze table pedido, problemaitens, pedidoitens, solicitacaoitens, log_sistema");
    check();
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join(u"\n"_qs)));
    QVERIFY2(failures.isEmpty(), qPrintable(QString::number(failures.size()) + u" planos:\n"_qs + failures.join(u"\n\n"_qs)));
}

QTEST_GUILESS_MAIN(TestStatementPlans)
#include "tst_statementplans.moc"
