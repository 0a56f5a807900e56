// Pause and resume of a repair against the real server: which states allow
// them, the log rows they write, the problem item left as it was, the row
// both pauses write, and two terminals at once.
#include "Fixtures.h"
#include "TestDatabase.h"
#include "TwoTerminals.h"

#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "data/rows/Statement.h"
#include "workshop/repair/Repair.h"

#include <QtTest>
#include <atomic>
#include <barrier>
#include <thread>

using workshop::Transition;
Q_DECLARE_METATYPE(workshop::Transition)

namespace {

constexpr int kOrder = 100;
constexpr int kProblem = 10;

const QString kPause = QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA: RODA d'água");
const QString kResume = QStringLiteral("RETOMADO O CONSERTO DO PROBLEMA: RODA d'água");

workshop::RepairTarget target(int codproblema = kProblem)
{
    return repairTarget(codproblema, kOrder, QStringLiteral("RODA d'água"));
}

// The problem item's row as text, to show that nothing of it changed.
QString problemRow(TestDatabase& t)
{
    QStringList cols;
    for (const QVariant& v : t.rows("select * from problemaitens where codproblema=?", {kProblem}).value(0))
        cols << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    return cols.join(QLatin1Char('|'));
}

} // namespace

class TestPause : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void transitions_data();
    void transitions();
    void pauseLeavesTheProblemRowAsItWas();
    void reasonTheLogCannotHold();
    void twoPausesAtOnce();
    void pauseRacingAFinish();
    void somethingComesBetweenTheClaims_data();
    void somethingComesBetweenTheClaims();

private:
    // Earlier rows of the log for the problem item: "P" pause, "R" resume,
    // "F" finish, "A" reopen, oldest first, a minute apart.
    void logRows(const QString& kinds);

    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<data::Database> m_db;
    int m_conn = 0;
};

void TestPause::init()
{
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_pause"));
    REQUIRE_DB(*m_tdb);
    m_db = std::make_unique<data::Database>(QStringLiteral("tst_pause_%1").arg(++m_conn));
    m_db->setSettings(m_tdb->settings());
    m_tdb->exec("insert into pedido (numped, tipoos, status, codfuncTecnico, chamarcliente) values (?, 'S', 'A', 1, 0)",
                {kOrder});
    m_tdb->exec("insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario, dtinicio, hrinicio, "
                "codbox) values (?, ?, 'RODA', 'M', 7, 'ANA', current_date - interval 1 day, '08:00:00', 3)",
                {kProblem, kOrder});
}

void TestPause::cleanup()
{
    m_db.reset();
    m_tdb.reset();
}

void TestPause::logRows(const QString& kinds)
{
    const QHash<QChar, QString> text = {{u'P', kPause},
                                        {u'R', kResume},
                                        {u'F', QStringLiteral("FINALIZADO O CONSERTO DO PROBLEMA: RODA")},
                                        {u'A', QStringLiteral("REABERTURA DO CONSERTO DO PROBLEMA: RODA")}};
    int minute = 0;
    for (const QChar k : kinds)
        m_tdb->exec("insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) "
                    "values (current_date - interval 1 day, sec_to_time(9 * 3600 + ? * 60), ?, ?, 7, 'ANA', ?)",
                    {++minute, text.value(k), kOrder, kProblem});
}

void TestPause::transitions_data()
{
    QTest::addColumn<QString>("status"); // of the problem item; "F" also sets dtfim, "-" deletes it
    QTest::addColumn<QString>("earlier"); // log rows before
    QTest::addColumn<bool>("pause");      // else resume
    QTest::addColumn<Transition>("result");
    QTest::addColumn<bool>("pausedBefore"); // the buttons offer the resume

    QTest::newRow("pause under repair") << "M" << "" << true << Transition::Done << false;
    QTest::newRow("pause after a resume") << "M" << "PR" << true << Transition::Done << false;
    QTest::newRow("pause of a paused one") << "M" << "PRP" << true << Transition::FoundPaused << true;
    QTest::newRow("pause after a reopen: a new interval") << "M" << "PFA" << true << Transition::Done << false;
    QTest::newRow("pause never started") << "A" << "" << true << Transition::FoundNotStarted << false;
    QTest::newRow("pause finished") << "F" << "P" << true << Transition::FoundFinished << false;
    QTest::newRow("pause of a deleted item") << "-" << "" << true << Transition::FoundMissing << false;
    QTest::newRow("resume paused") << "M" << "P" << false << Transition::Done << true;
    QTest::newRow("resume, paused again") << "M" << "PRP" << false << Transition::Done << true;
    QTest::newRow("resume of one not paused") << "M" << "PR" << false << Transition::FoundResumed << false;
    QTest::newRow("resume never paused") << "M" << "" << false << Transition::FoundResumed << false;
    QTest::newRow("resume finished while paused") << "F" << "P" << false << Transition::FoundFinished << false;
}

void TestPause::transitions()
{
    QFETCH(QString, status);
    QFETCH(QString, earlier);
    QFETCH(bool, pause);
    QFETCH(Transition, result);
    QFETCH(bool, pausedBefore);
    if (status == QLatin1String("-"))
        m_tdb->exec("delete from problemaitens");
    else if (status == QLatin1String("A"))
        m_tdb->exec("update problemaitens set status='A', dtinicio=null, hrinicio=null");
    else if (status == QLatin1String("F"))
        m_tdb->exec("update problemaitens set status='F', dtfim=current_date, hrfim='07:00:00'");
    logRows(earlier);
    const qint64 logBefore = m_tdb->count("log_sistema");
    const QString rowBefore = problemRow(*m_tdb);

    const workshop::UserContext u = testUser();
    workshop::Repair r(*m_db, target(), u);
    const workshop::RepairButtons b = r.buttons();
    const bool underRepair = status == QLatin1String("M");
    QCOMPARE(b.pausar, underRepair && !pausedBefore);
    QCOMPARE(b.retomar, underRepair && pausedBefore);
    QCOMPARE(b.iniciar, status == QLatin1String("A") || status == QLatin1String("-"));

    QCOMPARE(pause ? r.pause(workshop::pauseReasonText(QStringLiteral("ALMOÇO"), QStringLiteral(" volto às 13h ")))
                   : r.resume(),
             result);

    // The problem item is never touched: to the office it is under repair.
    QCOMPARE(problemRow(*m_tdb), rowBefore);
    const bool done = result == Transition::Done;
    QCOMPARE(m_tdb->count("log_sistema"), logBefore + (done ? 1 : 0));
    if (done) {
        const auto row = m_tdb->rows("select log, numped, codusur, usuario, codproblema, data = current_date "
                                     "from log_sistema order by codlog desc limit 1")
                             .value(0);
        QCOMPARE(row.value(0).toString(), pause ? kPause + QStringLiteral(" - MOTIVO: ALMOÇO - volto às 13h") : kResume);
        QCOMPARE(row.value(1).toInt(), kOrder);
        QCOMPARE(row.value(2).toInt(), 7);
        QCOMPARE(row.value(3).toString(), QStringLiteral("ANA"));
        QCOMPARE(row.value(4).toInt(), kProblem);
        QCOMPARE(row.value(5).toInt(), 1); // the server's clock
        // And the buttons turn over.
        const workshop::RepairButtons after = r.buttons();
        QCOMPARE(after.pausar, !pause);
        QCOMPARE(after.retomar, pause);
    }
}

// A pause changes nothing of the problem item's row: once committed it is
// as it was, and a refused pause leaves nothing either (its claim is rolled
// back). That two pauses on two cluster nodes meet on that row is the
// cluster races' test.
void TestPause::pauseLeavesTheProblemRowAsItWas()
{
    TestDatabase& t = *m_tdb;
    const QString before = problemRow(t);
    const workshop::UserContext u = testUser();
    QCOMPARE(workshop::Repair(*m_db, target(), u).pause(QString()), Transition::Done);
    QCOMPARE(problemRow(t), before);

    QCOMPARE(workshop::Repair(*m_db, target(), u).pause(QString()), Transition::FoundPaused);
    QCOMPARE(problemRow(t), before);
    QCOMPARE(t.count("log_sistema"), 1);
}

// The office's log in latin1: a typed reason it cannot hold is told before
// anything is written, never an SQL error.
void TestPause::reasonTheLogCannotHold()
{
    m_tdb->exec("alter table log_sistema convert to character set latin1");
    const workshop::UserContext u = testUser();
    workshop::Repair r(*m_db, target(), u);
    QCOMPARE(r.pauseTextRefusal(workshop::pauseReasonText(QStringLiteral("ALMOÇO"), QString())), QString());
    const QString refusal = r.pauseTextRefusal(workshop::pauseReasonText(QStringLiteral("OUTRO SERVIÇO"),
                                                                         QStringLiteral("carro do \U0001F527 chefe")));
    QVERIFY2(refusal.contains(QStringLiteral("latin1")), qPrintable(refusal));
    QCOMPARE(m_tdb->count("log_sistema"), 0);
}

// Two terminals pause the same repair at the same moment, many times over.
// The log row's trigger sleeps, which keeps the first pause's transaction
// open exactly where a second, unserialised pause would read "not paused"
// too and write its own row.
void TestPause::twoPausesAtOnce()
{
    constexpr int rounds = 12;
    TestDatabase& t = *m_tdb;
    t.exec("create trigger vt_slow_log after insert on log_sistema for each row set @vt_slow = sleep(0.05)");
    const data::ConnectionSettings s = t.settings();
    const workshop::UserContext u = testUser();
    std::barrier sync(2);
    std::atomic<int> errors{0};
    std::atomic<int> done[rounds] = {};
    std::atomic<int> refusedPaused[rounds] = {};
    auto terminal = [&](int n) {
        data::Database db(QStringLiteral("tst_pause_terminal_%1").arg(n));
        db.setSettings(s);
        for (int i = 0; i < rounds; ++i) {
            sync.arrive_and_wait(); // the last round's resume is in
            sync.arrive_and_wait();
            try {
                const Transition r = workshop::Repair(db, target(), u).pause(QString());
                if (r == Transition::Done)
                    done[i]++;
                else if (r == Transition::FoundPaused)
                    refusedPaused[i]++;
            } catch (const data::DbError& e) {
                qWarning("terminal %d: %s", n, qPrintable(e.message()));
                errors++;
            }
            sync.arrive_and_wait();
            if (n == 0) // the next round starts from a repair under way
                workshop::Repair(db, target(), u).resume();
        }
    };
    std::thread a(terminal, 0);
    std::thread b(terminal, 1);
    a.join();
    b.join();

    QCOMPARE(errors.load(), 0);
    for (int i = 0; i < rounds; ++i) {
        QCOMPARE(done[i].load(), 1);
        QCOMPARE(refusedPaused[i].load(), 1);
    }
    QCOMPARE(t.count("log_sistema", "log like 'PAUSADO%'"), qint64(rounds));
    QCOMPARE(t.count("log_sistema", "log like 'RETOMADO%'"), qint64(rounds));
}

// A pause and a finish of the same repair at the same moment: the finish
// always goes through (a paused repair may be finished); the pause either
// comes first, or finds the repair finished and writes nothing. A pause row
// is never written after the finish's.
void TestPause::pauseRacingAFinish()
{
    constexpr int rounds = 10;
    TestDatabase& t = *m_tdb;
    t.exec("create trigger vt_slow_log after insert on log_sistema for each row set @vt_slow = sleep(0.05)");
    for (int i = 0; i < rounds; ++i)
        t.exec("insert into problemaitens (codproblema, numped, descricao, status, dtinicio, hrinicio) "
               "values (?, ?, 'RODA', 'M', current_date, '08:00:00')",
               {1000 + i, kOrder});
    const data::ConnectionSettings s = t.settings();
    const workshop::UserContext u = testUser();
    std::atomic<int> errors{0};
    std::atomic<int> pauses{0};
    std::atomic<int> pauseRefusals{0};
    std::atomic<int> finishes{0};
    errors += runTwoTerminals(s, QStringLiteral("tst_pause_finish"), rounds, [&](data::Database& db, int n, int i) {
        workshop::Repair r(db, target(1000 + i), u);
        if (n == 0) {
            const Transition p = r.pause(QString());
            (p == Transition::Done ? pauses : pauseRefusals)++;
            if (p != Transition::Done && p != Transition::FoundFinished)
                errors++;
        } else if (r.finish().transition == Transition::Done) {
            finishes++;
        }
    });

    QCOMPARE(errors.load(), 0);
    QCOMPARE(finishes.load(), rounds);
    QCOMPARE(pauses.load() + pauseRefusals.load(), rounds);
    QCOMPARE(t.count("problemaitens", "codproblema >= 1000 and status='F' and dtfim is not null"), qint64(rounds));
    QCOMPARE(t.count("log_sistema", "log like 'PAUSADO%'"), qint64(pauses.load()));
    // In the order written: no pause after its repair's finish.
    QCOMPARE(t.scalar("select count(*) from log_sistema p join log_sistema f on f.codproblema = p.codproblema "
                      "where p.log like 'PAUSADO%' and f.log like 'FINALIZADO%' and p.codlog > f.codlog")
                 .toInt(),
             0);
}

// A pause or a resume reads the item's log rows with nothing held, between
// two short claims of its row. Whatever comes in between (a colleague's
// pause, resume or finish, the office emptying the log), the outcome is what
// a fresh read would give, and the row is free for the colleague meanwhile.
void TestPause::somethingComesBetweenTheClaims_data()
{
    QTest::addColumn<QString>("before");      // the item's log rows before (see logRows)
    QTest::addColumn<bool>("pause");          // ours is a pause; otherwise a resume
    QTest::addColumn<QString>("between");     // what happens between the claims
    QTest::addColumn<Transition>("expected");
    QTest::addColumn<int>("pauseRows");
    QTest::addColumn<int>("resumeRows");
    QTest::newRow("nothing: the row is free") << "" << true << "check the row is free" << Transition::Done << 1 << 0;
    QTest::newRow("a colleague pauses") << "" << true << "pause" << Transition::FoundPaused << 1 << 0;
    QTest::newRow("a colleague pauses after a resume") << "PR" << true << "pause" << Transition::FoundPaused << 2 << 1;
    QTest::newRow("a colleague resumes") << "P" << false << "resume" << Transition::FoundResumed << 1 << 1;
    QTest::newRow("a colleague finishes") << "P" << false << "finish" << Transition::FoundFinished << 1 << 0;
    QTest::newRow("the office empties the log (paused before)")
        << "P" << false << "truncate" << Transition::FoundResumed << 0 << 0;
    QTest::newRow("the office empties the log and a colleague pauses")
        << "" << true << "truncate, pause" << Transition::FoundPaused << 1 << 0;
}

void TestPause::somethingComesBetweenTheClaims()
{
    QFETCH(QString, before);
    QFETCH(bool, pause);
    QFETCH(QString, between);
    QFETCH(Transition, expected);
    QFETCH(int, pauseRows);
    QFETCH(int, resumeRows);
    TestDatabase& t = *m_tdb;
    // Office rows around the item's, so that the log's keys are not the item's alone.
    for (int i = 0; i < 50; ++i)
        t.exec("insert into log_sistema (data, hora, log) values (current_date, current_time, 'ESCRITORIO')");
    logRows(before);
    for (int i = 0; i < 50; ++i)
        t.exec("insert into log_sistema (data, hora, log) values (current_date, current_time, 'ESCRITORIO')");

    data::Database colleague(QStringLiteral("tst_pause_colleague"));
    colleague.setSettings(t.settings());
    const workshop::UserContext u = testUser();
    workshop::Repair ours(*m_db, target(), u);
    int hookRuns = 0;
    ours.setBetweenClaims([&] {
        if (hookRuns++ > 0)
            return; // only the first round; a log emptied sends it round again
        for (const QString& step : between.split(QStringLiteral(", "))) {
            workshop::Repair theirs(colleague, target(), u);
            if (step == QLatin1String("check the row is free")) {
                // NOWAIT: an error at once if our pause still held the row.
                data::Transaction tx(colleague);
                data::Statement lock(colleague, QStringLiteral(R"(select codproblema from problemaitens
where codproblema = :k
for update nowait)"));
                lock.bind(QStringLiteral("k"), kProblem).exec();
                QVERIFY(lock.next());
            } else if (step == QLatin1String("pause")) {
                QCOMPARE(theirs.pause(QString()), Transition::Done);
            } else if (step == QLatin1String("resume")) {
                QCOMPARE(theirs.resume(), Transition::Done);
            } else if (step == QLatin1String("finish")) {
                QCOMPARE(theirs.finish().transition, Transition::Done);
            } else if (step == QLatin1String("truncate")) {
                t.exec("truncate table log_sistema");
            }
        }
    });
    const Transition got = pause ? ours.pause(QString()) : ours.resume();
    QCOMPARE(hookRuns >= 1, true);
    QCOMPARE(got, expected);
    QCOMPARE(t.count("log_sistema", "log like 'PAUSADO%'"), qint64(pauseRows));
    QCOMPARE(t.count("log_sistema", "log like 'RETOMADO%'"), qint64(resumeRows));
    // The row is as it was for the office: no mark left behind.
    const QString status = t.rows("select status from problemaitens where codproblema = ?", {kProblem}).value(0).value(0).toString();
    QVERIFY2(status != QLatin1String("~") && status != QLatin1String("^"), qPrintable(status));
}

QTEST_GUILESS_MAIN(TestPause)
#include "tst_pause.moc"
