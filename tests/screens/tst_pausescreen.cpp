// Pause and resume on the work screen offscreen against the real server:
// which button is offered, the confirmation and the reason, the clock that
// stops while paused, a stale screen, and a paused repair finished.
#include "ModalHelpers.h"
#include "OrderDatasets.h"
#include "Fixtures.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "screens/PauseReasonDialog.h"
#include "screens/WorkScreen.h"
#include "workshop/Clock.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {
constexpr int kOrder = 300;
constexpr int kProblem = 1;
const QString kAtencao = QStringLiteral("Atenção");

// "TEMPO TRABALHADO 1:30:02" or "EM CONSERTO HÁ ..." -> seconds; -1 otherwise.
qint64 clockSeconds(const QString& text, const QString& prefix)
{
    const QRegularExpression re(QLatin1Char('^') + prefix + QStringLiteral(" (\\d+):(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong();
}
// Lays out what the last changes asked for: the layouts' requests are
// posted, so a size read straight after a change would not see it. Laying
// out may ask once more (a label's height follows the width it was given),
// and that request is handled by the second pass.
void settleLayouts()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}
} // namespace

class tst_PauseScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pauseThenResume();
    void cancelledPauseWritesNothing_data();
    void cancelledPauseWritesNothing();
    void staleScreenIsRefused();
    void pausedRepairCanBeFinished();

private:
    std::unique_ptr<WorkScreen> openScreen();
    QPushButton* button(WorkScreen& s, const char* name);

    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<workshop::Session> m_session;
    std::unique_ptr<OrderDatasets> m_order;
    std::unique_ptr<ScriptedMessages> m_messages;
    qint64 m_later = 0;
    int m_n = 0;
};

void tst_PauseScreen::init()
{
    m_later = 0;
    workshop::setNowProvider([this] { return QDateTime::currentDateTime().addSecs(m_later); });
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_pausescreen"));
    REQUIRE_DB(*m_tdb);
    TestDatabase& t = *m_tdb;
    t.exec("insert into cadprod (codprod, descricao, revenda) values (1, 'FILTRO', 'S')");
    t.exec("insert into pedido (numped, tipoos, status, placa) values (?, 'S', 'A', 'ABC1D23')", {kOrder});
    // Under repair for 90 minutes.
    t.exec("insert into problemaitens (codproblema, numped, descricao, status, dtinicio, hrinicio) values "
           "(?, ?, 'RODA', 'M', date(now() - interval 90 minute), time(now() - interval 90 minute))",
           {kProblem, kOrder});
    t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values (?, 1, ?, 1, 0, 'N')",
           {kOrder, kProblem});
    m_session = std::make_unique<workshop::Session>(QStringLiteral("tst_pausescreen_%1").arg(++m_n));
    m_session->db().setSettings(t.settings());
    m_order = std::make_unique<OrderDatasets>(m_session->db(), kOrder);
    logInTestUser(*m_session);
    m_order->user = testUser();
    m_messages = std::make_unique<ScriptedMessages>();
}

void tst_PauseScreen::cleanup()
{
    if (m_messages)
        QCOMPARE(m_messages->unansweredQuestions(), 0);
    m_messages.reset();
    m_order.reset();
    m_session.reset();
    m_tdb.reset();
    workshop::setNowProvider({});
}

std::unique_ptr<WorkScreen> tst_PauseScreen::openScreen()
{
    if (!m_order->open(kProblem))
        return nullptr;
    auto screen = std::make_unique<WorkScreen>(*m_session, m_order->context(), nullptr);
    // Its state is read off the window's thread: the tests act once it is in.
    if (!QTest::qWaitFor([&] { return !screen->isReading(); }, 20000))
        return nullptr;
    return screen;
}

QPushButton* tst_PauseScreen::button(WorkScreen& s, const char* name)
{
    return s.findChild<QPushButton*>(QString::fromLatin1(name));
}

void tst_PauseScreen::pauseThenResume()
{
    auto screen = openScreen();
    QVERIFY(screen);
    QPushButton* pausar = button(*screen, "btnPausar");
    QPushButton* retomar = button(*screen, "btnRetomar");
    QVERIFY(pausar && retomar);
    QVERIFY(!pausar->isHidden() && pausar->isEnabled());
    QVERIFY(retomar->isHidden());
    QVERIFY(!button(*screen, "btnIniciar")->isEnabled());
    QLabel* clock = screen->findChild<QLabel*>(QStringLiteral("lblTempoConserto"));
    QLabel* paused = screen->findChild<QLabel*>(QStringLiteral("lblPausado"));
    QCOMPARE(paused->text(), QString());

    // The screen shown at its own size, on a repair worked for two days:
    // neither the pause nor the resume may widen it or move its header.
    m_tdb->exec("update problemaitens set dtinicio=date_sub(dtinicio, interval 2 day) where codproblema=?", {kProblem});
    screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    settleLayouts();
    const QSize shownSize = screen->size();
    QWidget* header = button(*screen, "btnIniciar");
    const QPoint headerAt = header->mapTo(screen.get(), QPoint(0, 0));

    // One step: the dialog asks, with its reasons and none chosen; PAUSAR
    // and Enter do nothing until one is picked.
    whenShown("PauseReasonDialog", [](QWidget* w) {
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("lblPergunta"))->text() == QStringLiteral("Deseja PAUSAR o serviço agora?"));
        auto* reasons = w->findChild<QComboBox*>(QStringLiteral("cbMotivo"));
        auto* ok = w->findChild<QPushButton*>(QStringLiteral("btnConfirmarPausa"));
        QCOMPARE(reasons->count(), 4);
        QCOMPARE(reasons->currentIndex(), -1);
        QVERIFY(!ok->isEnabled());
        QTest::keyClick(w, Qt::Key_Return);
        QVERIFY(w->isVisible());
        // The whole title fits the dialog, with room for a title bar's buttons.
        QVERIFY(w->width() >= w->fontMetrics().horizontalAdvance(w->windowTitle()) * 2);
        reasons->setCurrentText(QStringLiteral("AGUARDANDO PEÇA"));
        QVERIFY(ok->isEnabled());
        w->findChild<QLineEdit*>(QStringLiteral("edtMotivo"))->setText(QStringLiteral("amortecedor"));
        ok->click();
    });
    pausar->click();
    QVERIFY(m_messages->texts(QStringLiteral("ask")).isEmpty());
    QCOMPARE(m_tdb->scalar("select log from log_sistema").toString(),
             QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA: RODA - MOTIVO: AGUARDANDO PEÇA - amortecedor"));
    QCOMPARE(m_tdb->scalar("select status from problemaitens").toString(), QStringLiteral("M"));

    // Resume in pause's place; start still disabled.
    QVERIFY(pausar->isHidden());
    QVERIFY(!retomar->isHidden() && retomar->isEnabled());
    QVERIFY(!button(*screen, "btnIniciar")->isEnabled());
    QVERIFY(button(*screen, "btnFinalizar")->isEnabled());
    const qint64 worked = clockSeconds(clock->text(), QStringLiteral("TEMPO TRABALHADO"));
    QVERIFY2(worked >= 2 * 86400 + 5400 && worked <= 2 * 86400 + 5403, qPrintable(clock->text()));
    // One time format: the pause's clock as the time worked.
    QCOMPARE(paused->text(), QStringLiteral("PAUSADO HÁ 0:00:00"));
    settleLayouts();
    QCOMPARE(screen->size(), shownSize);
    QCOMPARE(header->mapTo(screen.get(), QPoint(0, 0)), headerAt);
    QCOMPARE(paused->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // Ten minutes later the clock has stopped; the pause has run on.
    m_later = 600;
    QTRY_VERIFY_WITH_TIMEOUT(paused->text().startsWith(QStringLiteral("PAUSADO HÁ 0:10:")), 2500);
    QCOMPARE(clockSeconds(clock->text(), QStringLiteral("TEMPO TRABALHADO")), worked);

    m_messages->answer(true);
    retomar->click();
    QCOMPARE(m_messages->texts(QStringLiteral("ask")).last(), QStringLiteral("Deseja RETOMAR o serviço agora?"));
    QCOMPARE(m_tdb->count("log_sistema", "log = 'RETOMADO O CONSERTO DO PROBLEMA: RODA'"), 1);
    QVERIFY(!pausar->isHidden() && pausar->isEnabled());
    QVERIFY(retomar->isHidden());
    QCOMPARE(paused->text(), QString());
    settleLayouts();
    QCOMPARE(screen->size(), shownSize);
    QCOMPARE(header->mapTo(screen.get(), QPoint(0, 0)), headerAt);
    QVERIFY(m_messages->texts(QStringLiteral("warn")).isEmpty());
    QVERIFY(m_messages->texts(QStringLiteral("error")).isEmpty());
}

void tst_PauseScreen::cancelledPauseWritesNothing_data()
{
    QTest::addColumn<bool>("escape"); // Esc, or CANCELAR
    QTest::newRow("CANCELAR") << false;
    QTest::newRow("Esc") << true;
}

void tst_PauseScreen::cancelledPauseWritesNothing()
{
    QFETCH(bool, escape);
    auto screen = openScreen();
    QVERIFY(screen);
    whenShown("PauseReasonDialog", [escape](QWidget* w) {
        // A reason picked, then left.
        w->findChild<QComboBox*>(QStringLiteral("cbMotivo"))->setCurrentIndex(0);
        if (escape)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->findChild<QPushButton*>(QStringLiteral("btnCancelarPausa"))->click();
    });
    button(*screen, "btnPausar")->click();
    QCOMPARE(m_tdb->count("log_sistema"), 0);
    QVERIFY(!button(*screen, "btnPausar")->isHidden());
}

// Another terminal paused the repair after this screen read it.
void tst_PauseScreen::staleScreenIsRefused()
{
    auto screen = openScreen();
    QVERIFY(screen);
    m_tdb->exec("insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) values "
                "(current_date, current_time, 'PAUSADO O CONSERTO DO PROBLEMA: RODA - MOTIVO: ALMOÇO', ?, 8, 'BETO', ?)",
                {kOrder, kProblem});
    whenShown("PauseReasonDialog", [](QWidget* w) {
        w->findChild<QComboBox*>(QStringLiteral("cbMotivo"))->setCurrentIndex(0);
        w->findChild<QPushButton*>(QStringLiteral("btnConfirmarPausa"))->click();
    });
    button(*screen, "btnPausar")->click();
    QCOMPARE(m_messages->texts(QStringLiteral("warn")),
             QStringList{QStringLiteral("Este conserto já foi pausado em outro terminal.")});
    QCOMPARE(m_tdb->count("log_sistema"), 1);
    // The screen now shows what is true.
    QVERIFY(!button(*screen, "btnRetomar")->isHidden());
    QVERIFY(!screen->findChild<QLabel*>(QStringLiteral("lblPausado"))->text().isEmpty());

    // And resumed elsewhere in turn.
    m_tdb->exec("insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) values "
                "(current_date, current_time, 'RETOMADO O CONSERTO DO PROBLEMA: RODA', ?, 8, 'BETO', ?)",
                {kOrder, kProblem});
    m_messages->clear();
    m_messages->answer(true);
    button(*screen, "btnRetomar")->click();
    QCOMPARE(m_messages->texts(QStringLiteral("warn")),
             QStringList{QStringLiteral("Este conserto já foi retomado em outro terminal.")});
    QCOMPARE(m_tdb->count("log_sistema"), 2);
    QVERIFY(!button(*screen, "btnPausar")->isHidden());
}

void tst_PauseScreen::pausedRepairCanBeFinished()
{
    m_tdb->exec("insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) values "
                "(current_date, current_time, 'PAUSADO O CONSERTO DO PROBLEMA: RODA', ?, 7, 'ANA', ?)",
                {kOrder, kProblem});
    auto screen = openScreen();
    QVERIFY(screen);
    QVERIFY(button(*screen, "btnFinalizar")->isEnabled());
    m_messages->answer(true);
    button(*screen, "btnFinalizar")->click();
    QCOMPARE(m_tdb->scalar("select status from problemaitens").toString(), QStringLiteral("F"));
    QVERIFY(m_messages->texts(QStringLiteral("inform")).contains(QStringLiteral("Veículo já pode ser entrege ao cliente")));
}

QTEST_MAIN(tst_PauseScreen)
#include "tst_pausescreen.moc"
