// Two terminals on two different nodes of a three-node Galera cluster, released
// together every round: each guarded action still has exactly one winner,
// the loser is told what the single server tells, and nothing is doubled or
// lost. Row locks hold on one node only here, so these races pass only when
// the two actions write a row in common and certification decides.
#include "Cluster.h"
#include "Fixtures.h"
#include "TcpProxy.h"
#include "TwoTerminals.h"

#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "data/connection/OneWinner.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardActions.h"
#include "workshop/repair/Repair.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

using workshop::Transition;

namespace {

// The second mechanic of a race; the first is testUser().
workshop::UserContext beto(const QString& codfunc)
{
    workshop::UserContext u = testUser(codfunc);
    u.USUARIO = QStringLiteral("BETO");
    u.CODUSUARIO = QStringLiteral("8");
    return u;
}

} // namespace

class TestClusterRaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void terminalsSeeClusterNodes();
    void twoStartsOfOneItem();
    void lastTwoFinishesOfAnOrder();
    void staleStartOnAFinishedItem();
    void twoTakeOversOfOneOrder_data();
    void twoTakeOversOfOneOrder();
    void twoTakeOversFromTheWaitingList();
    void twoObservationPosts();
    void twoPausesOfOneRepair();
    void aPauseOnANodeKeysAboveWhatItApplied();
    void lostCommitIsReadBack_data();
    void lostCommitIsReadBack();
    void lostCommitOnANodeThatFallsSilent_data();
    void lostCommitOnANodeThatFallsSilent();

private:
    void exec(const QString& sql, const QVariantList& values = {}) { m_cdb->fixture().exec(sql, values); }
    QVariant scalar(const QString& sql, const QVariantList& values = {}) { return m_cdb->fixture().scalar(sql, values); }
    qint64 count(const QString& table, const QString& where, const QVariantList& values = {})
    {
        return m_cdb->fixture().count(table, where, values);
    }
    // Orders `first`.. with `items` problem items each (codproblema
    // 10*numped + k), status and start date as given.
    void seedOrders(int first, int orders, int items, const char* status, bool started);
    // Terminal 0 on the first node, terminal 1 on the second.
    std::array<data::ConnectionSettings, 2> twoNodes() const { return {m_cdb->settings(1), m_cdb->settings(2)}; }

    // Fixture reads are causal: they see every commit of every node.
    std::unique_ptr<ClusterDatabase> m_cdb;
};

void TestClusterRaces::initTestCase()
{
    QString why;
    QVERIFY2(cluster::available(&why), qPrintable(why));
    QVERIFY2(cluster::restoreAllNodes(&why), qPrintable(why));
    m_cdb = std::make_unique<ClusterDatabase>(QStringLiteral("tst_clusterraces"));
    REQUIRE_CLUSTER_DB(*m_cdb);
}

void TestClusterRaces::init()
{
    for (const char* table : {"log_sistema", "tecnicos", "imprimir", "pedidoitens", "problemaitens", "pedido", "cadfunc", "cadprod"})
        exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    exec(QStringLiteral("drop trigger if exists vt_slow_log"));
    exec(QStringLiteral("drop trigger if exists vt_slow_tecnicos"));
    exec(QStringLiteral("insert into cadfunc (codfunc, nome, CodBox) values (1, 'JOAO', 3), (2, 'MARIA', 3)"));
    exec(QStringLiteral("insert into cadprod (codprod, descricao, revenda) values (1, 'FILTRO', 'S')"));
}

void TestClusterRaces::seedOrders(int first, int orders, int items, const char* status, bool started)
{
    for (int o = first; o < first + orders; ++o) {
        exec(QStringLiteral("insert into pedido (numped, tipoos, status, codfuncTecnico, chamarcliente) "
                            "values (?, 'S', 'A', 0, 0)"),
             {o});
        for (int k = 0; k < items; ++k) {
            exec(QStringLiteral("insert into problemaitens (codproblema, numped, descricao, status, dtinicio) "
                                "values (?, ?, 'RODA', ?, if(?, current_date, null))"),
                 {10 * o + k, o, QString::fromLatin1(status), started});
            exec(QStringLiteral("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) "
                                "values (?, 1, ?, 1, 0, 'N')"),
                 {o, 10 * o + k});
        }
    }
}

// The terminals' sessions know they are on a cluster, and a single server's
// do not; everything else here rests on that.
void TestClusterRaces::terminalsSeeClusterNodes()
{
    {
        data::Database single(QStringLiteral("cluster_probe_single"));
        data::ConnectionSettings s = TestDatabase::serverSettings();
        s.database = QStringLiteral("mysql");
        single.setSettings(s);
        QVERIFY(single.open(false));
        QVERIFY(!single.isClusterNode());
    }
    for (int n = 1; n <= cluster::nodeCount(); ++n) {
        data::Database db(QStringLiteral("cluster_probe_%1").arg(n));
        db.setSettings(m_cdb->settings(n));
        QVERIFY(db.open(false));
        QVERIFY(db.isClusterNode());
    }
}

// Two mechanics start one problem item on two nodes: one start, the other
// told it was started elsewhere; one log row, one technician record, one
// print group.
void TestClusterRaces::twoStartsOfOneItem()
{
    constexpr int rounds = 12;
    seedOrders(100, rounds, 1, "A", false);
    const workshop::UserContext users[2] = {testUser(),
                                            beto(QStringLiteral("1"))};
    std::atomic<int> done{0};
    std::atomic<int> refusedAsStarted{0};
    const int errors = runTwoTerminals(twoNodes(), QStringLiteral("cluster_start"), rounds, [&](data::Database& db, int n, int i) {
        const Transition t = workshop::Repair(db, repairTarget(10 * (100 + i), 100 + i), users[n]).start();
        if (t == Transition::Done)
            done++;
        else if (t == Transition::FoundUnderRepair)
            refusedAsStarted++;
    });
    QCOMPARE(errors, 0);
    QCOMPARE(done.load(), rounds);
    QCOMPARE(refusedAsStarted.load(), rounds);
    for (int i = 0; i < rounds; ++i) {
        const int order = 100 + i;
        QCOMPARE(count("problemaitens", "numped=? and status='M'", {order}), 1);
        QCOMPARE(count("log_sistema", "numped=?", {order}), 1);
        QCOMPARE(count("tecnicos", "numped=? and tipo='T'", {order}), 1);
        QCOMPARE(count("imprimir", "numped=?", {order}), 1);
        // The row's starter is the one whose log row is there.
        QCOMPARE(scalar("select usuario from problemaitens where numped=?", {order}),
                 scalar("select usuario from log_sistema where numped=?", {order}));
    }
}

// The last two open problem items of an order are finished on two nodes at
// the same moment, each finish slowed after its update: the order is
// completed in every round, by exactly one of them, and both finishes hold.
void TestClusterRaces::lastTwoFinishesOfAnOrder()
{
    constexpr int rounds = 12;
    seedOrders(200, rounds, 2, "M", true);
    exec(QStringLiteral("create trigger vt_slow_log after insert on log_sistema for each row set @vt_slow = sleep(0.1)"));
    const workshop::UserContext u = testUser();
    std::atomic<int> notDone{0};
    std::vector<std::atomic<int>> completions(rounds);
    const int errors = runTwoTerminals(twoNodes(), QStringLiteral("cluster_finish"), rounds, [&](data::Database& db, int n, int i) {
        const workshop::FinishResult r = workshop::Repair(db, repairTarget(10 * (200 + i) + n, 200 + i), u).finish();
        if (r.transition != Transition::Done)
            notDone++;
        if (r.orderComplete)
            completions[size_t(i)]++;
    });
    QCOMPARE(errors, 0);
    QCOMPARE(notDone.load(), 0);
    for (int i = 0; i < rounds; ++i) {
        const int order = 200 + i;
        QCOMPARE(completions[size_t(i)].load(), 1);
        QCOMPARE(count("problemaitens", "numped=? and status='F' and dtfim is not null", {order}), 2);
        QCOMPARE(count("pedido", "numped=? and status='R' and chamarcliente=1", {order}), 1);
        QCOMPARE(count("log_sistema", "numped=?", {order}), 2);
    }
}

// A quick mechanic starts and finishes a problem item on one node while a
// colleague's screen, still showing it not started, starts it on another:
// exactly one start, and a finished item is never put back under repair.
void TestClusterRaces::staleStartOnAFinishedItem()
{
    constexpr int rounds = 12;
    seedOrders(300, rounds, 1, "A", false);
    const workshop::UserContext users[2] = {testUser(),
                                            beto(QStringLiteral("2"))};
    std::atomic<int> starts{0};
    std::atomic<int> finishes{0};
    std::atomic<int> odd{0};
    const int errors = runTwoTerminals(twoNodes(), QStringLiteral("cluster_stale"), rounds, [&](data::Database& db, int n, int i) {
        workshop::Repair r(db, repairTarget(10 * (300 + i), 300 + i), users[n]);
        if (n == 0) {
            if (r.start() == Transition::Done)
                starts++;
            if (r.finish().transition == Transition::Done)
                finishes++;
            else
                odd++;
            return;
        }
        // The stale screen clicks a little later in some rounds, after
        // the finish in others.
        QThread::msleep(static_cast<unsigned long>(15 * (i % 4)));
        const Transition t = r.start();
        if (t == Transition::Done)
            starts++;
        else if (t != Transition::FoundUnderRepair && t != Transition::FoundFinished)
            odd++;
    });
    QCOMPARE(errors, 0);
    QCOMPARE(odd.load(), 0);
    QCOMPARE(starts.load(), rounds);
    QCOMPARE(finishes.load(), rounds);
    for (int i = 0; i < rounds; ++i) {
        const int order = 300 + i;
        QCOMPARE(count("problemaitens", "numped=? and status='F' and dtfim is not null", {order}), 1);
        QCOMPARE(count("log_sistema", "numped=? and log like 'INICIADO%'", {order}), 1);
        QCOMPARE(count("log_sistema", "numped=? and log like 'FINALIZADO%'", {order}), 1);
    }
}

// The same employee takes one order over from the board on two nodes at
// once, the technician record's insert slowed: the order is his and he is
// recorded once. When the order already names him (and only the record is
// missing), the order's technician is no write at all: only the order's
// lock row makes the two meet.
void TestClusterRaces::twoTakeOversOfOneOrder_data()
{
    QTest::addColumn<int>("technician");
    QTest::newRow("order without a technician") << 0;
    QTest::newRow("order already his") << 7;
}

void TestClusterRaces::twoTakeOversOfOneOrder()
{
    QFETCH(int, technician);
    constexpr int rounds = 12;
    seedOrders(400, rounds, 0, "A", false);
    exec(QStringLiteral("update pedido set codfuncTecnico=? where numped>=400"), {technician});
    exec(QStringLiteral("create trigger vt_slow_tecnicos after insert on tecnicos for each row set @vt_slow = sleep(0.1)"));
    const int errors = runTwoTerminals(twoNodes(), QStringLiteral("cluster_takeover"), rounds, [&](data::Database& db, int, int i) {
        workshop::takeOverFromBoard(db, testUser(QStringLiteral("7")), workshop::OrderNumber(400 + i));
    });
    QCOMPARE(errors, 0);
    for (int i = 0; i < rounds; ++i) {
        const int order = 400 + i;
        QCOMPARE(count("tecnicos", "numped=?", {order}), 1);
        QCOMPARE(count("pedido", "numped=? and codfuncTecnico=7 and status='A'", {order}), 1);
    }
}

// Two employees take one waiting order from the take-over screen on two
// nodes: it becomes exactly one's, and the other is told whose it is.
void TestClusterRaces::twoTakeOversFromTheWaitingList()
{
    constexpr int rounds = 12;
    seedOrders(500, rounds, 0, "A", false);
    const QString names[2] = {QStringLiteral("JOAO"), QStringLiteral("MARIA")};
    std::atomic<int> assigned{0};
    std::atomic<int> toldWho{0};
    const int errors = runTwoTerminals(twoNodes(), QStringLiteral("cluster_waiting"), rounds, [&](data::Database& db, int n, int i) {
        const workshop::ScreenTakeOver r = workshop::takeOverFromScreen(db, testUser(QString::number(n + 1)), workshop::OrderNumber(500 + i));
        if (r.assigned)
            assigned++;
        else if (r.takenBy == names[1 - n])
            toldWho++;
    });
    QCOMPARE(errors, 0);
    QCOMPARE(assigned.load(), rounds);
    QCOMPARE(toldWho.load(), rounds);
    QCOMPARE(count("pedido", "numped>=500 and codfuncTecnico in (1,2)"), qint64(rounds));
}

// Two screens opened on the same empty observation post their texts on two
// nodes at once: both are written and both texts are kept, neither twice.
void TestClusterRaces::twoObservationPosts()
{
    constexpr int rounds = 12;
    seedOrders(600, rounds, 1, "M", true);
    const workshop::UserContext users[2] = {testUser(),
                                            beto(QStringLiteral("2"))};
    std::atomic<int> written{0};
    std::atomic<int> merged{0};
    const int errors = runTwoTerminals(twoNodes(), QStringLiteral("cluster_obs"), rounds, [&](data::Database& db, int n, int i) {
        const QString text = QStringLiteral("Texto do terminal %1 na volta %2").arg(n).arg(i);
        const workshop::ObservationPost r =
            workshop::Repair(db, repairTarget(10 * (600 + i), 600 + i), users[n]).postObservation(text, QString(), true);
        if (r.written)
            written++;
        if (r.merged)
            merged++;
    });
    QCOMPARE(errors, 0);
    QCOMPARE(written.load(), 2 * rounds);
    QCOMPARE(merged.load(), rounds);
    for (int i = 0; i < rounds; ++i) {
        const QString stored = scalar("select ObsMecanico from problemaitens where numped=?", {600 + i}).toString();
        for (int n = 0; n < 2; ++n)
            QCOMPARE(stored.count(QStringLiteral("Texto do terminal %1 na volta %2").arg(n).arg(i)), 1);
        QCOMPARE(count("problemaitens", "numped=? and UsurObs in ('ANA','BETO')", {600 + i}), 1);
    }
}

// Two mechanics pause one repair on two nodes: one pause, the other told it
// was paused elsewhere. The pause reads the log with nothing held, between
// two claims of the item's row, and the cluster orders the claims.
void TestClusterRaces::twoPausesOfOneRepair()
{
    constexpr int rounds = 12;
    seedOrders(600, rounds, 1, "M", true);
    const workshop::UserContext users[2] = {testUser(), beto(QStringLiteral("1"))};
    std::atomic<int> done{0};
    std::atomic<int> refusedAsPaused{0};
    const int errors = runTwoTerminals(twoNodes(), QStringLiteral("cluster_pause"), rounds, [&](data::Database& db, int n, int i) {
        const Transition t = workshop::Repair(db, repairTarget(10 * (600 + i), 600 + i), users[n]).pause(QString());
        if (t == Transition::Done)
            done++;
        else if (t == Transition::FoundPaused)
            refusedAsPaused++;
    });
    QCOMPARE(errors, 0);
    QCOMPARE(done.load(), rounds);
    QCOMPARE(refusedAsPaused.load(), rounds);
    for (int i = 0; i < rounds; ++i)
        QCOMPARE(count("log_sistema", "codproblema=? and log like 'PAUSADO%'", {10 * (600 + i)}), 1);
}

// What the pause's exactness rests on: a node that has applied another
// node's log rows gives its own next row a key above them, so the rows of a
// pause made after the claim it had to order first are above the mark.
void TestClusterRaces::aPauseOnANodeKeysAboveWhatItApplied()
{
    seedOrders(700, 1, 1, "M", true);
    data::Database first(QStringLiteral("cluster_keys_1"));
    first.setSettings(m_cdb->settings(1));
    QVERIFY(first.open(false));
    data::Statement(first, QStringLiteral(R"(insert into log_sistema (codlog, data, hora, log)
values (50000000, current_date, current_time, 'ESCRITORIO'))")).exec();
    QCOMPARE(count("log_sistema", "codlog = 50000000"), 1); // applied everywhere
    data::Database second(QStringLiteral("cluster_keys_2"));
    second.setSettings(m_cdb->settings(2));
    QVERIFY(second.open(false));
    // A causal read on the second node: it has applied the row once this answers.
    data::Statement(second, QStringLiteral("set session wsrep_sync_wait = 1")).exec();
    data::Statement seen(second, QStringLiteral("select count(*) from log_sistema where codlog = 50000000"));
    seen.exec();
    QVERIFY(seen.next() && seen.value(0).toInt() == 1);
    data::Statement(second, QStringLiteral("set session wsrep_sync_wait = 0")).exec();
    QCOMPARE(workshop::Repair(second, repairTarget(7000, 700), testUser()).pause(QString()), Transition::Done);
    QVERIFY(scalar("select codlog from log_sistema where codproblema = 7000").toLongLong() > 50000000);
}

// The node's link dies around a start's or a finish's COMMIT, or holds it
// (or its answer) past the read limit: the action is not sent again; the
// lost session is stopped on its node before the row is read back there, so
// that what the mechanic is told stays true once a held COMMIT lands.
enum class CommitFault { CutAfterIt, CutBeforeIt, HeldPastReadLimit, AnswerHeldPastReadLimit };
Q_DECLARE_METATYPE(CommitFault)

void TestClusterRaces::lostCommitIsReadBack_data()
{
    QTest::addColumn<CommitFault>("fault");
    QTest::addColumn<bool>("finish");
    QTest::addColumn<bool>("written");
    QTest::newRow("committed, its answer lost") << CommitFault::CutAfterIt << false << true;
    QTest::newRow("lost before the commit left") << CommitFault::CutBeforeIt << false << false;
    QTest::newRow("start, commit lands late") << CommitFault::HeldPastReadLimit << false << false;
    QTest::newRow("start, answer late") << CommitFault::AnswerHeldPastReadLimit << false << true;
    QTest::newRow("finish, commit lands late") << CommitFault::HeldPastReadLimit << true << false;
    QTest::newRow("finish, answer late") << CommitFault::AnswerHeldPastReadLimit << true << true;
}

void TestClusterRaces::lostCommitIsReadBack()
{
    QFETCH(CommitFault, fault);
    QFETCH(bool, finish);
    QFETCH(bool, written);
    seedOrders(700, 1, 1, finish ? "M" : "A", finish);
    if (finish)
        exec(QStringLiteral("update problemaitens set usuario='ANA', hrinicio=current_time where codproblema=7000"));
    TcpProxy proxy(quint16(cluster::nodePort(1)));
    // The nodes offer TLS: hidden, so that the proxy sees the COMMIT.
    proxy.hideTls(true);
    data::ConnectionSettings s = m_cdb->settings(1);
    s.host = QStringLiteral("127.0.0.1");
    s.port = proxy.port();
    data::Database db(QStringLiteral("cluster_lost_commit"));
    db.setSettings(s);
    db.setReadTimeout(2);
    QVERIFY(db.open(false));
    constexpr int holdMs = 5000;
    switch (fault) {
    case CommitFault::CutAfterIt: proxy.cutWhenClientSends("commit", true); break;
    case CommitFault::CutBeforeIt: proxy.cutWhenClientSends("commit", false); break;
    case CommitFault::HeldPastReadLimit: proxy.holdWhenClientSends("commit", holdMs, TcpProxy::Hold::Statement); break;
    case CommitFault::AnswerHeldPastReadLimit: proxy.holdWhenClientSends("commit", holdMs, TcpProxy::Hold::Answer); break;
    }
    const workshop::UserContext u = testUser();
    workshop::Repair r(db, repairTarget(7000, 700), u);
    QString told;
    bool done = false;
    try {
        done = finish ? r.finish().transition == Transition::Done : r.start() == Transition::Done;
    } catch (const data::DbError& e) {
        told = e.message();
    }
    QCOMPARE(proxy.statementCuts() + proxy.holds(), 1);
    if (written) {
        QVERIFY2(told.isEmpty(), qPrintable(told));
        QVERIFY(done);
    } else {
        QCOMPARE(told, data::lostWriteNotDoneText());
    }
    if (fault == CommitFault::HeldPastReadLimit) {
        // The held COMMIT reaches the node now: it finds no session.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.heldPassed(), 1, 2 * holdMs);
        QTest::qWait(1000);
    }
    const qint64 n = written ? 1 : 0;
    if (finish)
        QCOMPARE(count("problemaitens", "codproblema=7000 and status='F' and usuarioFim='ANA'"), n);
    else
        QCOMPARE(count("problemaitens", "codproblema=7000 and status='M'"), n);
    QCOMPARE(count("log_sistema", "numped=700"), n);
    if (!finish)
        QCOMPARE(count("tecnicos", "numped=700"), n);
    // The order's row is as the office left it, or completed by the finish.
    QCOMPARE(count("pedido", finish && written ? "numped=700 and status='R'" : "numped=700 and status='A'"), 1);
}

// The node that ran the write hangs while its COMMIT (or the COMMIT's
// answer) is on its way: it cannot be asked about the lost session. Once the
// rest of the cluster has given it up, the row read on another node tells
// for good, and stays true when the node comes back and the held COMMIT
// lands after all.
void TestClusterRaces::lostCommitOnANodeThatFallsSilent_data()
{
    QTest::addColumn<bool>("answerHeld");
    QTest::addColumn<bool>("finish");
    QTest::newRow("start, commit held") << false << false;
    QTest::newRow("start, answer held") << true << false;
    QTest::newRow("finish, commit held") << false << true;
}

void TestClusterRaces::lostCommitOnANodeThatFallsSilent()
{
    QFETCH(bool, answerHeld);
    QFETCH(bool, finish);
    constexpr int silentNode = 3;
    seedOrders(800, 1, 1, finish ? "M" : "A", finish);
    if (finish)
        exec(QStringLiteral("update problemaitens set usuario='ANA', hrinicio=current_time where codproblema=8000"));
    TcpProxy proxy(quint16(cluster::nodePort(silentNode)));
    proxy.hideTls(true);
    data::ConnectionSettings s = m_cdb->settings(silentNode);
    s.host = QStringLiteral("127.0.0.1");
    s.port = proxy.port();
    s.hosts = cluster::nodes().at(0) + QLatin1Char(',') + cluster::nodes().at(1);
    data::Database db(QStringLiteral("cluster_silent_node"));
    db.setSettings(s);
    db.setReadTimeout(2);
    QVERIFY(db.open(false));
    QCOMPARE(db.nodeInUse(), QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    constexpr int holdMs = 20000;
    proxy.holdWhenClientSends("commit", holdMs, answerHeld ? TcpProxy::Hold::Answer : TcpProxy::Hold::Statement);

    // Whatever happens, the node runs again and is back in the cluster for
    // the next test.
    struct Thaw
    {
        ~Thaw()
        {
            QString why;
            cluster::freezeNode(silentNode, false, &why);
            if (!cluster::waitSynced(silentNode, 3, 120000, &why))
                qWarning("%s", qPrintable(why));
        }
    } thaw;
    std::thread freezer([&proxy, answerHeld] {
        while (proxy.holds() == 0)
            QThread::msleep(5);
        // With the answer held, the COMMIT has reached the node: let it
        // commit and replicate before the node hangs.
        if (answerHeld)
            QThread::msleep(500);
        cluster::freezeNode(silentNode, true);
    });

    const workshop::UserContext u = testUser();
    workshop::Repair r(db, repairTarget(8000, 800), u);
    QString told;
    bool done = false;
    QElapsedTimer took;
    took.start();
    try {
        done = finish ? r.finish().transition == Transition::Done : r.start() == Transition::Done;
    } catch (const data::DbError& e) {
        told = e.message();
    }
    qInfo("told after %lld ms", static_cast<long long>(took.elapsed()));
    freezer.join();
    QCOMPARE(proxy.holds(), 1);
    if (answerHeld) {
        QVERIFY2(told.isEmpty(), qPrintable(told));
        QVERIFY(done);
    } else {
        QCOMPARE(told, data::lostWriteNotDoneText());
    }

    // The node comes back and rejoins; the held COMMIT then reaches it.
    QString why;
    QVERIFY2(cluster::freezeNode(silentNode, false, &why), qPrintable(why));
    QVERIFY2(cluster::waitSynced(silentNode, 3, 120000, &why), qPrintable(why));
    if (!answerHeld)
        QTRY_COMPARE_WITH_TIMEOUT(proxy.heldPassed(), 1, 2 * holdMs);
    QTest::qWait(1500);
    const qint64 n = answerHeld ? 1 : 0;
    if (finish)
        QCOMPARE(count("problemaitens", "codproblema=8000 and status='F' and usuarioFim='ANA'"), n);
    else
        QCOMPARE(count("problemaitens", "codproblema=8000 and status='M'"), n);
    QCOMPARE(count("log_sistema", "numped=800"), n);
}

QTEST_MAIN(TestClusterRaces)
#include "tst_clusterraces.moc"
