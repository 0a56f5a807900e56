// The work screen's actions against a server that stops answering, through
// the loopback proxy: the window keeps handling its events while the action
// waits (its timers tick, it paints), shows that it is saving and takes no
// second action meanwhile; the action gives up on its own, and the mechanic
// reads in Portuguese what happened and whether anything was written.
#include "OrderDatasets.h"
#include "ScriptedMessages.h"
#include "TcpProxy.h"
#include "TestDatabase.h"
#include "Fixtures.h"

#include "data/OneWinner.h"
#include "screens/Saving.h"
#include "screens/WorkScreen.h"
#include "widgets/GlowButton.h"
#include "workshop/Session.h"
#include "workshop/UserContext.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int kOrder = 100;
constexpr int kProblem = 1000;

enum class Silence {
    WholeServer,  // nothing passes any more, from before the click
    HeldWrite,    // the finish's write is held on its way past the read limit
};

} // namespace

Q_DECLARE_METATYPE(Silence)

class tst_SilentServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void finishOnASilentServer_data();
    void finishOnASilentServer();

private:
    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<TcpProxy> m_proxy;
    std::unique_ptr<workshop::Session> m_session;
    std::unique_ptr<OrderDatasets> m_order;
    int m_n = 0;
};

void tst_SilentServer::init()
{
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_silentserver"));
    REQUIRE_DB(*m_tdb);
    TestDatabase& t = *m_tdb;
    t.exec("insert into cadfunc (codfunc, nome, CodBox) values (1, 'JOAO', 3)");
    t.exec("insert into cadprod (codprod, descricao, referencia, revenda) values (1, 'FILTRO', 'F-1', 'S')");
    t.exec("insert into pedido (numped, tipoos, status, placa) values (?, 'S', 'A', 'ABC1D23')", {kOrder});
    t.exec("insert into problemaitens (codproblema, numped, descricao, status, dtinicio, hrinicio, usuario) "
           "values (?, ?, 'RODA', 'M', current_date, current_time, 'ANA')",
           {kProblem, kOrder});
    t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values (?, 1, ?, 1, 1, 'N')",
           {kOrder, kProblem});
    m_proxy = std::make_unique<TcpProxy>(static_cast<quint16>(TestDatabase::serverSettings().port));
    data::ConnectionSettings s = t.settings();
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_proxy->port();
    m_session = std::make_unique<workshop::Session>(QStringLiteral("tst_silentserver_%1").arg(++m_n));
    m_session->db().setSettings(s);
    m_order = std::make_unique<OrderDatasets>(m_session->db(), kOrder);
    logInTestUser();
}

void tst_SilentServer::cleanup()
{
    m_order.reset();
    m_session.reset();
    m_proxy.reset();
    m_tdb.reset();
    workshop::userContext() = workshop::UserContext();
}

void tst_SilentServer::finishOnASilentServer_data()
{
    QTest::addColumn<Silence>("silence");
    QTest::addColumn<QString>("told");
    QTest::newRow("server silent before the click")
        << Silence::WholeServer
        << QStringLiteral("A conexão com o servidor do banco de dados caiu ou ele não respondeu a tempo. Confira a rede "
                          "e o servidor e tente novamente; se estava gravando algo, confira na tela se ficou gravado "
                          "antes de repetir.");
    QTest::newRow("write held past the read limit") << Silence::HeldWrite << data::lostWriteNotDoneText();
}

void tst_SilentServer::finishOnASilentServer()
{
    QFETCH(Silence, silence);
    QFETCH(QString, told);
    QVERIFY(m_order->open(kProblem));
    ScriptedMessages msgs;
    WorkScreen screen(*m_session, m_order->context());
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto* finalizar = screen.findChild<ui::GlowButton*>(QStringLiteral("btnFinalizar"));
    QVERIFY(finalizar && finalizar->isEnabled());

    if (silence == Silence::WholeServer)
        m_proxy->setSilent(true);
    else
        m_proxy->holdWhenClientSends("update problemaitens", 20000, TcpProxy::Hold::Statement);

    // While the action waits: the window's timers run, the veil is up, and
    // a second click on the same button starts nothing (a second question
    // would fail the scripted boxes).
    int ticks = 0;
    bool veilSeen = false;
    bool clickedMeanwhile = false;
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, this, [&] {
        ++ticks;
        auto* veil = screen.findChild<SavingVeil*>();
        if (veil && veil->isVisible()) {
            veilSeen = true;
            if (!clickedMeanwhile) {
                clickedMeanwhile = true;
                QTest::mouseClick(finalizar, Qt::LeftButton);
                QTest::keyClick(&screen, Qt::Key_Escape);
            }
        }
    });
    tick.start();
    msgs.answer(true);
    QElapsedTimer took;
    took.start();
    finalizar->click();
    tick.stop();
    const qint64 ms = took.elapsed();
    qInfo("the action gave up after %lld ms", ms);

    QVERIFY(veilSeen);
    QVERIFY(clickedMeanwhile);
    // The window answered all along: about ten ticks a second.
    QVERIFY2(ticks >= ms / 100 / 2, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(ms)));
    QVERIFY(screen.findChild<SavingVeil*>() == nullptr);
    QVERIFY(screen.isVisible()); // Esc meanwhile did not close it
    // A server silent before the click is met by the checks FINALIZAR makes
    // before its question, so nothing is asked; a held write comes after it.
    QCOMPARE(msgs.texts(QStringLiteral("ask")).size(), silence == Silence::WholeServer ? 0 : 1);
    QCOMPARE(msgs.texts(QStringLiteral("error")), QStringList{told});
    QCOMPARE(msgs.unansweredQuestions(), 0);
    // Nothing was written, as told.
    m_proxy->setSilent(false);
    QCOMPARE(m_tdb->scalar("select status from problemaitens where codproblema=?", {kProblem}).toString(),
             QStringLiteral("M"));
    QCOMPARE(m_tdb->count(QStringLiteral("log_sistema")), qint64(0));
    screen.close();
}

QTEST_MAIN(tst_SilentServer)
#include "tst_silentserver.moc"
