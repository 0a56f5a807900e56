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

#include "data/connection/OneWinner.h"
#include "data/rows/Dataset.h"
#include "screens/PartsRequestScreen.h"
#include "screens/ProblemsScreen.h"
#include "screens/Saving.h"
#include "screens/WorkScreen.h"
#include "widgets/DataGrid.h"
#include "widgets/ProblemPanels.h"
#include "widgets/GlowButton.h"
#include "workshop/board/Session.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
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
    void openingWhileItsReadIsHeld();
    void leavingWhileTheOpeningReads();
    void openingOnALostServer_data();
    void openingOnALostServer();
    void problemsScreenWhileItsReadIsHeld();
    void problemsScreenOnALostServer_data();
    void problemsScreenOnALostServer();
    void partsScreenWhileItsListIsHeld();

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
    logInTestUser(*m_session);
    m_order->user = testUser();
}

void tst_SilentServer::cleanup()
{
    m_order.reset();
    m_session.reset();
    m_proxy.reset();
    m_tdb.reset();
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
    QTRY_VERIFY_WITH_TIMEOUT(!screen.isReading(), 20000);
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

namespace {

// Counts the window's timer ticks while a read is under way: a window that
// waits on the server counts none.
struct TickCounter
{
    QTimer timer;
    int ticks = 0;
    explicit TickCounter(int ms = 20)
    {
        timer.setInterval(ms);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start();
    }
};

QList<ui::GlowButton*> repairButtons(QWidget& screen)
{
    QList<ui::GlowButton*> out;
    for (const char* name : {"btnIniciar", "btnFinalizar", "btnPausar", "btnRetomar", "btnReabrir", "btnSolicitacao"})
        out << screen.findChild<ui::GlowButton*>(QString::fromLatin1(name));
    return out;
}

bool anyEnabled(const QList<ui::GlowButton*>& buttons)
{
    for (auto* b : buttons)
        if (b->isEnabled())
            return true;
    return false;
}

} // namespace

// The opening's read of the log held at the server: the screen is up at
// once and keeps handling its events, shows that it reads and offers no
// action; the answer fills it when it comes.
void tst_SilentServer::openingWhileItsReadIsHeld()
{
    QVERIFY(m_order->open(kProblem));
    ScriptedMessages msgs;
    m_proxy->holdWhenClientSends("log_sistema", 2500, TcpProxy::Hold::Answer);
    TickCounter ticks;
    WorkScreen screen(*m_session, m_order->context());
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(screen.isReading());
    QCOMPARE(screen.lblTempoConserto()->text(), WorkScreen::readingText());
    QVERIFY(!anyEnabled(repairButtons(screen)));
    QTRY_COMPARE_WITH_TIMEOUT(m_proxy->holds(), 1, 10000);
    const int before = ticks.ticks;
    QTest::qWait(500);
    QVERIFY(screen.isReading());
    QVERIFY2(ticks.ticks - before >= 10, qPrintable(QString::number(ticks.ticks - before)));
    // A click on a repair button meanwhile does nothing (a question would
    // fail the scripted boxes).
    QTest::mouseClick(screen.findChild<ui::GlowButton*>(QStringLiteral("btnFinalizar")), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(!screen.isReading(), 15000);
    QCOMPARE(m_proxy->heldPassed(), 1);
    // Under repair, not paused: FINALIZAR and PAUSAR; the lines and the box.
    QVERIFY(!screen.findChild<ui::GlowButton*>(QStringLiteral("btnIniciar"))->isEnabled());
    QVERIFY(screen.findChild<ui::GlowButton*>(QStringLiteral("btnFinalizar"))->isEnabled());
    QVERIFY(screen.findChild<ui::GlowButton*>(QStringLiteral("btnPausar"))->isEnabled());
    QVERIFY(screen.findChild<ui::GlowButton*>(QStringLiteral("btnSolicitacao"))->isEnabled());
    QVERIFY(screen.lblTempoConserto()->text().startsWith(QStringLiteral("EM CONSERTO HÁ ")));
    QCOMPARE(screen.findChild<ui::DataGrid*>(QStringLiteral("DBGrid1"))->model()->rowCount(), 1);
    QCOMPARE(m_tdb->scalar("select codbox from pedidoitens where codproblema=?", {kProblem}).toInt(), 3);
    QVERIFY(msgs.shown().isEmpty());
    QCOMPARE(m_tdb->count(QStringLiteral("log_sistema")), qint64(0));
}

// Esc while the opening reads: the screen goes at once, without a word,
// and nothing of the read comes after it.
void tst_SilentServer::leavingWhileTheOpeningReads()
{
    QVERIFY(m_order->open(kProblem));
    ScriptedMessages msgs;
    m_proxy->holdWhenClientSends("log_sistema", 20000, TcpProxy::Hold::Answer);
    auto screen = std::make_unique<WorkScreen>(*m_session, m_order->context());
    screen->setWindowModality(Qt::ApplicationModal); // as shown by the problems screen: Esc reaches it
    screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    QTRY_COMPARE_WITH_TIMEOUT(m_proxy->holds(), 1, 10000);
    QVERIFY(screen->isReading());
    QTest::keyClick(screen->focusWidget() ? screen->focusWidget() : screen.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isVisible(), 2000);
    screen.reset();
    QTest::qWait(200);
    QVERIFY(msgs.shown().isEmpty());
}

void tst_SilentServer::openingOnALostServer_data()
{
    QTest::addColumn<QString>("fault"); // "cut": the link drops before the log read; "silent": from the start
    QTest::addColumn<QString>("told");  // how the person's message begins
    QTest::addColumn<int>("box");       // the lines' codbox afterwards
    QTest::newRow("link cut before the log read")
        << "cut"
        << QStringLiteral("Este conserto não pôde ser lido do servidor. Só o box dos itens deste problema foi gravado; "
                          "nenhum conserto foi iniciado, pausado ou finalizado.")
        << 3;
    QTest::newRow("server silent from the start")
        << "silent" << QStringLiteral("Este conserto não pôde ser lido do servidor, e nada foi gravado.") << 0;
}

// The opening meets a lost server: within the connection's bounds the
// person reads in Portuguese what happened and what was written, no action
// is offered, and the screen can be left.
void tst_SilentServer::openingOnALostServer()
{
    QFETCH(QString, fault);
    QFETCH(QString, told);
    QFETCH(int, box);
    QVERIFY(m_order->open(kProblem));
    ScriptedMessages msgs;
    if (fault == QLatin1String("cut"))
        m_proxy->cutWhenClientSends("log_sistema", false);
    else
        m_proxy->setSilent(true);
    TickCounter ticks(100);
    QElapsedTimer took;
    took.start();
    WorkScreen screen(*m_session, m_order->context());
    screen.setWindowModality(Qt::ApplicationModal);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QSignalSpy ended(&screen, &WorkScreen::readEnded);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    qInfo("the opening gave up after %lld ms", took.elapsed());
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    QVERIFY2(ticks.ticks >= took.elapsed() / 100 / 2, qPrintable(QString::number(ticks.ticks)));
    const QStringList errors = msgs.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(told), qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(QStringLiteral("A conexão com o servidor do banco de dados caiu")),
             qPrintable(errors.first()));
    for (const char* english : {"Lost connection", "QMYSQL", "MySQL server", "handshake"})
        QVERIFY2(!errors.first().contains(QLatin1String(english), Qt::CaseInsensitive), english);
    QVERIFY(!anyEnabled(repairButtons(screen)));
    QCOMPARE(screen.lblTempoConserto()->text(), WorkScreen::notReadText());
    QVERIFY(!screen.isReading());
    // Nothing shown as done; the box as told.
    m_proxy->setSilent(false);
    QCOMPARE(m_tdb->scalar("select coalesce(codbox, 0) from pedidoitens where codproblema=?", {kProblem}).toInt(), box);
    QCOMPARE(m_tdb->scalar("select status from problemaitens where codproblema=?", {kProblem}).toString(),
             QStringLiteral("M"));
    // Still usable to leave.
    QTest::keyClick(screen.focusWidget() ? screen.focusWidget() : &screen, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!screen.isVisible(), 2000);
    QCOMPARE(msgs.texts(QStringLiteral("error")).size(), 1);
}

// The problems screen is shown while its lists are read at a server that
// holds the answer: it handles its events, says that it reads, opens no
// problem meanwhile; the lists fill in when the answer comes.
void tst_SilentServer::problemsScreenWhileItsReadIsHeld()
{
    ScriptedMessages msgs;
    m_proxy->holdWhenClientSends("order by codproblema desc", 2500, TcpProxy::Hold::Answer);
    TickCounter ticks;
    ProblemsScreen screen(*m_session, workshop::OrderNumber(kOrder));
    screen.startLoad();
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(screen.isReading());
    QCOMPARE(screen.lblLendo()->text(), QStringLiteral("LENDO DO SERVIDOR…"));
    QVERIFY(!screen.findChild<QPushButton*>(QStringLiteral("btnAtualizar"))->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(m_proxy->holds(), 1, 10000);
    const int before = ticks.ticks;
    QTest::qWait(500);
    QVERIFY(screen.isReading());
    QVERIFY2(ticks.ticks - before >= 10, qPrintable(QString::number(ticks.ticks - before)));
    screen.RzDBMemo1DblClick(); // nothing to open yet, and nothing said
    QTRY_VERIFY_WITH_TIMEOUT(!screen.isReading(), 15000);
    QCOMPARE(screen.header().asString(QStringLiteral("numped")), QString::number(kOrder));
    QCOMPARE(screen.qryDefeito().recordCount(), 1);
    QCOMPARE(screen.problemPanels()->count(), 1);
    QVERIFY(screen.lblLendo()->text().isEmpty());
    QVERIFY(screen.findChild<QPushButton*>(QStringLiteral("btnAtualizar"))->isEnabled());
    QVERIFY(msgs.shown().isEmpty());
}

void tst_SilentServer::problemsScreenOnALostServer_data()
{
    QTest::addColumn<QString>("read"); // which read meets the cut link
    QTest::addColumn<QString>("told");
    QTest::newRow("load") << "load"
                          << QStringLiteral("Os problemas desta O.S. não puderam ser lidos do servidor, e nada foi gravado.");
    QTest::newRow("Atualizar") << "refresh"
                               << QStringLiteral("A lista de problemas não pôde ser atualizada, e nada foi gravado. "
                                                 "Ela mostra o que foi lido antes.");
    QTest::newRow("history of another row")
        << "history" << QStringLiteral("O histórico deste veículo não pôde ser lido do servidor, e nada foi gravado.");
}

// A link cut in the middle of one of the problems screen's reads: the
// person reads in Portuguese what failed and that nothing was written; the
// screen stays, with what it had, and can be left.
void tst_SilentServer::problemsScreenOnALostServer()
{
    QFETCH(QString, read);
    QFETCH(QString, told);
    // Two other orders of the plate: the history has two rows to choose.
    m_tdb->exec("insert into pedido (numped, tipoos, status, placa, modelo, marca) values "
                "(90, 'S', 'F', 'ABC1D23', 'UNO', 'FIAT'), (80, 'S', 'F', 'ABC1D23', 'GOL', 'VW')");
    ScriptedMessages msgs;
    ProblemsScreen screen(*m_session, workshop::OrderNumber(kOrder));
    screen.setWindowModality(Qt::ApplicationModal);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    if (read == QLatin1String("load")) {
        m_proxy->cutWhenClientSends("order by codproblema desc", false);
        QVERIFY(!screen.load());
    } else {
        QVERIFY(screen.load());
        QCOMPARE(screen.qryLista().recordCount(), 2);
        if (read == QLatin1String("refresh")) {
            m_proxy->cutWhenClientSends("order by codproblema desc", false);
            screen.btnAtualizarClick();
        } else {
            m_proxy->cutWhenClientSends("inner join cadcliente", false);
            screen.qryLista().setCurrentIndex(1);
        }
        QVERIFY(screen.isReading());
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isReading(), 15000);
    }
    QCOMPARE(m_proxy->statementCuts(), 1);
    const QStringList errors = msgs.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(told), qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(QStringLiteral("A conexão com o servidor do banco de dados caiu")),
             qPrintable(errors.first()));
    for (const char* english : {"Lost connection", "QMYSQL", "MySQL server", "handshake"})
        QVERIFY2(!errors.first().contains(QLatin1String(english), Qt::CaseInsensitive), english);
    QCOMPARE(screen.lblLendo()->text(), QStringLiteral("NÃO FOI POSSÍVEL LER DO SERVIDOR"));
    // What was read before stays shown.
    QCOMPARE(screen.qryDefeito().recordCount(), read == QLatin1String("load") ? 0 : 1);
    QVERIFY(screen.isVisible());
    QTest::keyClick(screen.focusWidget() ? screen.focusWidget() : &screen, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!screen.isVisible(), 2000);
    QCOMPARE(m_tdb->count(QStringLiteral("log_sistema")), qint64(0));
}

// The parts screen's list of requests is read on the actions' connection:
// while its answer is held the window's timers keep running, and the list
// is in once it comes.
void tst_SilentServer::partsScreenWhileItsListIsHeld()
{
    m_tdb->exec("insert into solicitacaoitens (codprod, qt, status, numped, codproblema, usuario) "
                "values (1, 2, 'P', ?, ?, 'ANA')",
                {kOrder, kProblem});
    QVERIFY(m_order->open(kProblem));
    ScriptedMessages msgs;
    m_proxy->holdWhenClientSends("order by solicitacaoitens.codsolicitacao desc", 1500, TcpProxy::Hold::Answer);
    TickCounter ticks;
    QElapsedTimer took;
    took.start();
    PartsRequestScreen screen(*m_session, m_order->context());
    QCOMPARE(m_proxy->holds(), 1);
    QVERIFY2(took.elapsed() >= 1400, qPrintable(QString::number(took.elapsed())));
    // 20 ms ticks through the held read: the window's loop ran.
    QVERIFY2(ticks.ticks >= 30, qPrintable(QString::number(ticks.ticks)));
    auto* list = screen.findChild<data::Dataset*>(QStringLiteral("qryLista"));
    QVERIFY(list);
    QCOMPARE(list->recordCount(), 1);
    QVERIFY(msgs.shown().isEmpty());
}

QTEST_MAIN(tst_SilentServer)
#include "tst_silentserver.moc"
