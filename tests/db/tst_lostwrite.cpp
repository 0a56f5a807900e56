// A write whose COMMIT or its answer is held on the way, past the
// connection's read limit, on a single server through the loopback proxy.
// The terminal gives up waiting; what the mechanic is then told must stay
// true once the held COMMIT lands: "done" only when it was done, "nothing
// was written" only when nothing ever will be, and "not known yet" when the
// server cannot be asked.
#include "Fixtures.h"
#include "TcpProxy.h"
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "data/connection/OneWinner.h"
#include "workshop/repair/Repair.h"

#include <QElapsedTimer>
#include <QtTest>
#include <thread>

using workshop::Transition;

namespace {

constexpr int kOrder = 300;
constexpr int kProblem = 3000;
// The test connection's read limit, and how long the proxy holds: past it.
constexpr int kReadLimitS = 2;
constexpr int kHoldMs = 4500;

enum class Action { Start, Finish };
enum class Fault { CommitHeld, AnswerHeld, ServerGoneAfter };

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Fault)

class TestLostWrite : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void toldWhatHappened_data();
    void toldWhatHappened();
    void lossBeforeAnythingWasSent();

private:
    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<TcpProxy> m_proxy;
    int m_conn = 0;
};

void TestLostWrite::init()
{
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_lostwrite"));
    REQUIRE_DB(*m_tdb);
    TestDatabase& t = *m_tdb;
    t.exec("insert into cadfunc (codfunc, nome, CodBox) values (1, 'JOAO', 3)");
    t.exec("insert into cadprod (codprod, descricao, revenda) values (1, 'FILTRO', 'S')");
    t.exec("insert into pedido (numped, tipoos, status, codfuncTecnico, chamarcliente) values (?, 'S', 'A', 0, 0)", {kOrder});
    t.exec("insert into problemaitens (codproblema, numped, descricao, status) values (?, ?, 'RODA', 'A')",
           {kProblem, kOrder});
    t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values (?, 1, ?, 1, 0, 'N')",
           {kOrder, kProblem});
    m_proxy = std::make_unique<TcpProxy>(static_cast<quint16>(TestDatabase::serverSettings().port));
}

void TestLostWrite::cleanup()
{
    m_proxy.reset();
    m_tdb.reset();
}

void TestLostWrite::toldWhatHappened_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<Fault>("fault");
    QTest::newRow("start, commit lands late") << Action::Start << Fault::CommitHeld;
    QTest::newRow("start, committed, answer late") << Action::Start << Fault::AnswerHeld;
    QTest::newRow("start, server gone after") << Action::Start << Fault::ServerGoneAfter;
    QTest::newRow("finish, commit lands late") << Action::Finish << Fault::CommitHeld;
    QTest::newRow("finish, committed, answer late") << Action::Finish << Fault::AnswerHeld;
}

void TestLostWrite::toldWhatHappened()
{
    QFETCH(Action, action);
    QFETCH(Fault, fault);
    if (action == Action::Finish)
        m_tdb->exec("update problemaitens set status='M', dtinicio=current_date, hrinicio=current_time, usuario='ANA' "
                    "where codproblema=?",
                    {kProblem});

    data::Database db(QStringLiteral("tst_lostwrite_%1").arg(++m_conn));
    data::ConnectionSettings s = m_tdb->settings();
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_proxy->port();
    db.setSettings(s);
    db.setReadTimeout(kReadLimitS);
    QVERIFY(db.open(false));
    const qint64 session = db.connectionId();
    QVERIFY(session > 0);
    m_proxy->holdWhenClientSends("commit", kHoldMs,
                                 fault == Fault::AnswerHeld ? TcpProxy::Hold::Answer : TcpProxy::Hold::Statement);

    const workshop::UserContext u = testUser();
    workshop::Repair r(db, repairTarget(kProblem, kOrder), u);
    QString told;
    bool done = false;
    QElapsedTimer took;
    took.start();
    std::thread downer;
    if (fault == Fault::ServerGoneAfter) {
        // The server stops taking connections while the COMMIT is held.
        downer = std::thread([this] {
            while (m_proxy->holds() == 0)
                QThread::msleep(5);
            m_proxy->setDown(true);
        });
    }
    try {
        done = action == Action::Start ? r.start() == Transition::Done : r.finish().transition == Transition::Done;
    } catch (const data::DbError& e) {
        told = e.message();
    }
    if (downer.joinable())
        downer.join();
    QCOMPARE(m_proxy->holds(), 1);

    switch (fault) {
    case Fault::CommitHeld:
        QCOMPARE(told, data::lostWriteNotDoneText());
        break;
    case Fault::AnswerHeld:
        QVERIFY2(told.isEmpty(), qPrintable(told));
        QVERIFY(done);
        break;
    case Fault::ServerGoneAfter:
        QCOMPARE(told, data::lostWriteUnknownText());
        break;
    }

    // Whatever the proxy still held has landed (or found no session to run
    // in) before the row is judged: the action's session is over at the
    // server, so nothing of it can commit later.
    if (fault == Fault::CommitHeld) {
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->heldPassed() == 1, 2 * kHoldMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_tdb->scalar("select count(*) from information_schema.processlist where id = ?", {session}).toInt(), 0,
            2 * kHoldMs);
    }
    const QString column = action == Action::Start ? QStringLiteral("usuario") : QStringLiteral("usuarioFim");
    const qint64 written =
        m_tdb->scalar(QStringLiteral("select count(*) from problemaitens where codproblema=? and %1='ANA' and status=?")
                          .arg(column),
                      {kProblem, action == Action::Start ? QStringLiteral("M") : QStringLiteral("F")})
            .toLongLong();
    const qint64 logRows = m_tdb->scalar("select count(*) from log_sistema where numped=?", {kOrder}).toLongLong();
    if (fault == Fault::AnswerHeld) {
        QCOMPARE(written, 1);
        QCOMPARE(logRows, 1);
    } else if (fault == Fault::CommitHeld) {
        // Told "nothing was written", and the late COMMIT did not change that.
        QCOMPARE(written, 0);
        QCOMPARE(logRows, 0);
    }
    // The order's row is as the office left it, or completed by the finish
    // (its one problem item).
    if (fault != Fault::ServerGoneAfter)
        QCOMPARE(m_tdb->scalar("select status from pedido where numped=?", {kOrder}).toString(),
                 action == Action::Finish && fault == Fault::AnswerHeld ? QStringLiteral("R") : QStringLiteral("A"));
}

// The server cannot be reached before the action sent anything: the person
// is told that nothing was written, which is so.
void TestLostWrite::lossBeforeAnythingWasSent()
{
    data::Database db(QStringLiteral("tst_lostwrite_%1").arg(++m_conn));
    data::ConnectionSettings s = m_tdb->settings();
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_proxy->port();
    db.setSettings(s);
    m_proxy->setDown(true);
    const workshop::UserContext u = testUser();
    workshop::Repair r(db, repairTarget(kProblem, kOrder), u);
    bool lost = false;
    QString told;
    try {
        r.start();
    } catch (const data::DbError& e) {
        lost = e.connectionLost();
        told = e.message();
    }
    QVERIFY(lost);
    QCOMPARE(told, data::lostNothingWrittenText());
    QCOMPARE(m_tdb->scalar("select status from problemaitens where codproblema=?", {kProblem}).toString(),
             QStringLiteral("A"));
}

QTEST_MAIN(TestLostWrite)
#include "tst_lostwrite.moc"
