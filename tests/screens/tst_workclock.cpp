// The work screen's repair clock offscreen against the real server, with the
// workstation's clock two hours off the server's: it shows the time from the
// server's start stamp, ticks every second while under repair, starts at
// zero with a start, and shows the total once finished.
#include "Fixtures.h"
#include "ScriptedMessages.h"
#include "OrderDatasets.h"
#include "TestDatabase.h"
#include "screens/WorkScreen.h"
#include "workshop/Clock.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {
constexpr int kOrder = 300;
constexpr qint64 kSkew = -2 * 3600; // the workstation runs two hours behind the server

// "EM CONSERTO HÁ 1:30:02" -> 5402; -1 when the text is not a running clock.
qint64 runningSeconds(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^EM CONSERTO HÁ (\\d+):(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong();
}
} // namespace

class TestWorkClock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void runningTicksFromTheServersStamp();
    void startBeginsAtZero();
    void finishedShowsTheTotal();

private:
    std::unique_ptr<WorkScreen> openScreen(int codproblema);

    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<workshop::Session> m_session;
    std::unique_ptr<OrderDatasets> m_order;
    std::unique_ptr<ScriptedMessages> m_messages;
    qint64 m_later = 0;
    int m_n = 0;
};

void TestWorkClock::init()
{
    m_later = 0;
    workshop::setNowProvider([this] { return QDateTime::currentDateTime().addSecs(kSkew + m_later); });
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_workclock"));
    REQUIRE_DB(*m_tdb);
    TestDatabase& t = *m_tdb;
    t.exec("insert into cadfunc (codfunc, nome, CodBox) values (1, 'JOAO', 3)");
    t.exec("insert into cadprod (codprod, descricao, revenda) values (1, 'FILTRO', 'S')");
    t.exec("insert into pedido (numped, tipoos, status, placa) values (?, 'S', 'A', 'ABC1D23')", {kOrder});
    // 1 under repair for 90 minutes, 2 not started, 3 finished in 2:30:15.
    t.exec("insert into problemaitens (codproblema, numped, descricao, status, dtinicio, hrinicio, dtfim, hrfim) values "
           "(1, ?, 'RODA', 'M', date(now() - interval 90 minute), time(now() - interval 90 minute), NULL, NULL),"
           "(2, ?, 'FREIO', 'A', NULL, NULL, NULL, NULL),"
           "(3, ?, 'LUZ', 'F', '2026-12-10', '10:00:00', '2026-12-10', '12:30:15')",
           {kOrder, kOrder, kOrder});
    t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values (?, 1, 2, 1, 1, 'N')",
           {kOrder});

    m_session = std::make_unique<workshop::Session>(QStringLiteral("tst_workclock_%1").arg(++m_n));
    m_session->db().setSettings(t.settings());
    m_order = std::make_unique<OrderDatasets>(m_session->db(), kOrder);

    logInTestUser(*m_session);
    m_order->user = testUser();
    m_messages = std::make_unique<ScriptedMessages>();
}

void TestWorkClock::cleanup()
{
    if (m_messages)
        QCOMPARE(m_messages->unansweredQuestions(), 0);
    m_messages.reset();
    m_order.reset();
    m_session.reset();
    m_tdb.reset();
    workshop::setNowProvider({});
}

std::unique_ptr<WorkScreen> TestWorkClock::openScreen(int codproblema)
{
    if (!m_order->open(codproblema))
        return nullptr;
    auto screen = std::make_unique<WorkScreen>(*m_session, m_order->context(), nullptr);
    // Its state is read off the window's thread: the tests act once it is in.
    if (!QTest::qWaitFor([&] { return !screen->isReading(); }, 20000))
        return nullptr;
    return screen;
}

void TestWorkClock::runningTicksFromTheServersStamp()
{
    auto screen = openScreen(1);
    QVERIFY(screen);
    QLabel* clock = screen->findChild<QLabel*>(QStringLiteral("lblTempoConserto"));
    QVERIFY(clock);
    const qint64 first = runningSeconds(clock->text());
    QVERIFY2(first >= 5400 && first <= 5402, qPrintable(clock->text()));
    QVERIFY(screen->TimerConserto().isActive());
    QCOMPARE(screen->TimerConserto().interval(), 1000);

    // A minute later on the workstation's clock, the next tick shows it.
    m_later = 60;
    QTRY_VERIFY_WITH_TIMEOUT(runningSeconds(clock->text()) >= first + 60, 2500);
    QVERIFY2(runningSeconds(clock->text()) <= first + 63, qPrintable(clock->text()));
    QVERIFY(m_messages->shown().isEmpty());
}

void TestWorkClock::startBeginsAtZero()
{
    auto screen = openScreen(2);
    QVERIFY(screen);
    QLabel* clock = screen->findChild<QLabel*>(QStringLiteral("lblTempoConserto"));
    QCOMPARE(clock->text(), QString());
    QVERIFY(!screen->TimerConserto().isActive());

    m_messages->answer(true);
    screen->findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
    QCOMPARE(m_tdb->scalar("select status from problemaitens where codproblema=2").toString(), QStringLiteral("M"));
    const qint64 s = runningSeconds(clock->text());
    QVERIFY2(s >= 0 && s <= 2, qPrintable(clock->text()));
    QVERIFY(screen->TimerConserto().isActive());
}

void TestWorkClock::finishedShowsTheTotal()
{
    auto screen = openScreen(3);
    QVERIFY(screen);
    QLabel* clock = screen->findChild<QLabel*>(QStringLiteral("lblTempoConserto"));
    QCOMPARE(clock->text(), QStringLiteral("TEMPO DE CONSERTO 2:30:15"));
    QVERIFY(!screen->TimerConserto().isActive());
}

QTEST_MAIN(TestWorkClock)
#include "tst_workclock.moc"
