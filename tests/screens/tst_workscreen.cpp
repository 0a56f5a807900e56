// The work screen offscreen against the real server: opening, the buttons,
// start, finish and reopen as the mechanic meets them, the observation and
// its stamp, Esc, and the grid's colours.
#include "Fixtures.h"
#include "ScriptedMessages.h"
#include "OrderDatasets.h"
#include "data/AppLog.h"
#include "data/connection/ErrorText.h"
#include "TestDatabase.h"
#include "screens/PartsRequestScreen.h"
#include "screens/WorkScreen.h"
#include "widgets/DataGrid.h"
#include "widgets/DataMemo.h"
#include "widgets/GlowButton.h"
#include "workshop/repair/ObservationDrafts.h"
#include "workshop/TextHelpers.h"


#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QTimer>

namespace {
// Fixed keys for the one order that init() inserts. Every test opens the screen on kProblem.
// kOther is the order's second problem item; it starts finished and dated, and finish() makes it
// open again to test an order that still has work pending.
constexpr int kOrder = 300;
constexpr int kProblem = 30;
constexpr int kOther = 31;
// The caption expected on every message that the start path shows.
const QString kAtencao = QStringLiteral("Atenção");
}

// Each test gets a fresh database, session, datasets and scripted messages from init(), so rows
// written by one test never reach the next. cleanup() tears them down in reverse order and also
// removes any observation drafts kept on the workstation.
class tst_WorkScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opening_data();
    void opening();
    void start_data();
    void start();
    void startFailureLeavesScreenAsItWas();
    void finish_data();
    void finish();
    void partsButton_data();
    void partsButton();
    void reopenButton_data();
    void reopenButton();
    void observationOnLeavingTheMemo();
    void memoHighlightFollowsTheClick();
    void escPostsAndStampsThenCloses();
    void observationKeptWhenTheServerIsGone_data();
    void observationKeptWhenTheServerIsGone();
    void observationOfADeletedItemIsKept();
    void draftOverAColleaguesNewerText_data();
    void draftOverAColleaguesNewerText();
    void draftsOfTwoWindowsAreBothOffered();
    void unreadableDraftIsToldAndKept();
    void textNeitherSavedNorKept_data();
    void textNeitherSavedNorKept();
    void gridColours_data();
    void gridColours();

private:
    // Opens the order's datasets on kProblem, then builds the screen on them. It returns null when
    // either step fails, so each test checks the pointer with QVERIFY before it touches a widget.
    std::unique_ptr<WorkScreen> openScreen();
    // Reads the status straight from the database rather than from the screen's datasets, so
    // checks see only what was committed.
    QString status(int codproblema = kProblem);
    // Returned as a QVariant so tests can tell a null observation, meaning nothing was saved, from
    // an empty string.
    QVariant storedObservation();
    // Drafts kept for kProblem, looked up by the test database's name and the problem code as
    // text.
    workshop::KeptDrafts kept();
    // The server refuses connections from now on; serverBack() undoes it.
    void serverGone();
    void serverBack();
    // Types into the observation and presses Esc; true when the screen closed.
    bool typeAndLeave(WorkScreen& screen, const QString& text);

    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<workshop::Session> m_session;
    std::unique_ptr<OrderDatasets> m_order;
    std::unique_ptr<ScriptedMessages> m_messages;
    // Counts sessions so that each test's session gets its own name. It is incremented before use,
    // so the first session is tst_workscreen_1.
    int m_n = 0;
};

void tst_WorkScreen::initTestCase()
{
    // Kept observations go to a test folder, never the workstation's own.
    QStandardPaths::setTestModeEnabled(true);
    // Runs after test mode is switched on, so the folder it removes is the test one. This clears
    // drafts left behind by an earlier run.
    QDir(workshop::ObservationDrafts().folder()).removeRecursively();
}

void tst_WorkScreen::init()
{
    // Built anew for each test, so every test starts from the same rows.
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_workscreen"));
    REQUIRE_DB(*m_tdb);
    TestDatabase& t = *m_tdb;
    // Employee 1 belongs to box 3. opening() later finds this box value on every item line of the
    // problem.
    t.exec("insert into cadfunc (codfunc, nome, CodBox) values (1, 'JOAO', 3)");
    // Product 1 is for resale ('S') and product 2 is not ('N'). gridColours() checks that the
    // screen colours these two kinds differently. The pending-request warning in finish_data()
    // names product 1 by its description.
    t.exec("insert into cadprod (codprod, descricao, referencia, revenda) values (1, 'FILTRO', 'F-1', 'S'), "
           "(2, 'MAO DE OBRA', 'MO', 'N')");
    // The order starts open ('A'). finish() checks that it becomes 'R' once its last open problem
    // item is finished.
    t.exec("insert into pedido (numped, tipoos, status, placa, modelo, marca) values (?, 'S', 'A', 'ABC1D23', 'MODELO', 'MARCA')",
           {kOrder});
    // kProblem starts open with no dates, so both start and finish are offered. kOther gets status
    // 'F' here and its dates just below, so it counts as finished.
    t.exec("insert into problemaitens (codproblema, numped, descricao, status) values "
           "(?, ?, 'RODA FAZ BARULHO', 'A'), (?, ?, 'FREIO', 'F')",
           {kProblem, kOrder, kOther, kOrder});
    t.exec("update problemaitens set dtinicio=current_date, dtfim=current_date where codproblema=?", {kOther});
    // Two lines shown (an employee's, and one without employee) and one whose
    // employee does not exist, which the list does not show.
    t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values "
           "(?, 1, ?, 2, 1, 'N'), (?, 2, ?, 1, 0, 'N'), (?, 1, ?, 1, 99, 'N')",
           {kOrder, kProblem, kOrder, kProblem, kOrder, kProblem});

    // The counter in the name means no two tests in a run share a session name.
    m_session = std::make_unique<workshop::Session>(QStringLiteral("tst_workscreen_%1").arg(++m_n));
    // Points the session at the same server and database that the test database uses, so the
    // screen's writes can be read back through m_tdb.
    m_session->db().setSettings(t.settings());
    // The order's datasets are read through the session's connection. openScreen() opens them on a
    // problem item before it builds the screen.
    m_order = std::make_unique<OrderDatasets>(m_session->db(), kOrder);

    // Tests expect the name ANA wherever the screen writes or shows the user: in the title, in the
    // stamps and in usuario.
    logInTestUser(*m_session);
    m_order->user = testUser();
    // Starts with no answers queued. A test queues its answers before the action that asks the
    // question.
    m_messages = std::make_unique<ScriptedMessages>();
}

void tst_WorkScreen::cleanup()
{
    // Skipped when init() stopped before it created the messages. Otherwise the count must be zero
    // for the test to pass, and it is checked before the object is reset.
    if (m_messages)
        QCOMPARE(m_messages->unansweredQuestions(), 0);
    m_messages.reset();
    // textNeitherSavedNorKept leaves a plain file at the drafts path. The path is therefore
    // removed both as a file and as a folder, so the next test can create the folder again.
    const QString drafts = workshop::ObservationDrafts().folder();
    QFile::remove(drafts);
    QDir(drafts).removeRecursively();
    // Reset in reverse order of creation: the datasets use the session's connection, and the
    // session uses the test database's settings.
    m_order.reset();
    m_session.reset();
    m_tdb.reset();
}

std::unique_ptr<WorkScreen> tst_WorkScreen::openScreen()
{
    if (!m_order->open(kProblem))
        return nullptr;
    // Built with no parent. The returned unique_ptr owns the screen, so resetting the pointer
    // deletes it.
    auto screen = std::make_unique<WorkScreen>(*m_session, m_order->context(), nullptr);
    // Its state is read off the window's thread: the tests act once it is in.
    if (!QTest::qWaitFor([&] { return !screen->isReading(); }, 20000))
        return nullptr;
    return screen;
}

QString tst_WorkScreen::status(int codproblema)
{
    return m_tdb->scalar("select status from problemaitens where codproblema=?", {codproblema}).toString();
}

QVariant tst_WorkScreen::storedObservation()
{
    return m_tdb->scalar("select ObsMecanico from problemaitens where codproblema=?", {kProblem});
}

workshop::KeptDrafts tst_WorkScreen::kept()
{
    // Uses the same key the screen's drafts are filed under in these tests: the database name, and
    // the problem code as text.
    return workshop::ObservationDrafts().find(m_tdb->settings().database, QString::number(kProblem));
}

void tst_WorkScreen::serverGone()
{
    // The connection is closed first, so the next query has to reconnect through settings whose
    // port is 1, and that reconnect fails.
    m_session->db().close();
    data::ConnectionSettings dead = m_tdb->settings();
    dead.port = 1;
    m_session->db().setSettings(dead);
}

void tst_WorkScreen::serverBack()
{
    // Clears the session's offline mark as well as restoring the good settings, so both ways of
    // losing the server are undone.
    m_session->setOffline(false);
    m_session->db().setSettings(m_tdb->settings());
}

bool tst_WorkScreen::typeAndLeave(WorkScreen& screen, const QString& text)
{
    // The screen must be the active window before the memo can hold focus. A window that never
    // becomes active returns false, just as one that never closes does.
    screen.show();
    screen.activateWindow();
    if (!QTest::qWaitForWindowActive(&screen))
        return false;
    auto* memo = screen.findChild<ui::DataMemo*>("RzDBMemo2");
    memo->setFocus(Qt::TabFocusReason);
    memo->setPlainText(text);
    QTest::keyClick(memo, Qt::Key_Escape);
    // Closing may come after a save attempt, or after a failed save and a kept draft, so
    // visibility is polled for up to two seconds.
    return QTest::qWaitFor([&] { return !screen.isVisible(); }, 2000);
}

void tst_WorkScreen::opening_data()
{
    QTest::addColumn<QString>("dates"); // which of dtinicio, dtfim are set
    QTest::addColumn<bool>("iniciar");
    QTest::addColumn<bool>("finalizar");
    // Not started: both buttons are enabled. Started only: only finish is enabled. Finished:
    // neither is. The request button stays enabled in all three rows.
    QTest::newRow("not started") << "" << true << true;
    QTest::newRow("under repair") << "inicio" << false << true;
    QTest::newRow("finished") << "inicio fim" << false << false;
}

void tst_WorkScreen::opening()
{
    QFETCH(QString, dates);
    QFETCH(bool, iniciar);
    QFETCH(bool, finalizar);
    // The server's if() sets each date to today or to null according to the row's words. All three
    // rows therefore share the same item and differ only in its dates.
    m_tdb->exec("update problemaitens set dtinicio=if(?, current_date, null), dtfim=if(?, current_date, null) "
                "where codproblema=?",
                {dates.contains(QLatin1String("inicio")), dates.contains(QLatin1String("fim")), kProblem});
    auto screen = openScreen();
    QVERIFY(screen);
    QCOMPARE(screen->findChild<QPushButton*>("btnIniciar")->isEnabled(), iniciar);
    QCOMPARE(screen->findChild<QPushButton*>("btnFinalizar")->isEnabled(), finalizar);
    QVERIFY(screen->findChild<QPushButton*>("btnSolicitacao")->isEnabled());
    // The title ends with the logged-in user's name.
    QVERIFY(screen->windowTitle().endsWith(QStringLiteral(" - ANA")));
    // DBText4 shows the order number.
    QCOMPARE(screen->findChild<QLabel*>("DBText4")->text(), QString::number(kOrder));
    QCOMPARE(screen->findChild<QPlainTextEdit*>("RzDBMemo1")->toPlainText(), QStringLiteral("RODA FAZ BARULHO"));
    // Looking is enough to give every line of the problem the user's box.
    QCOMPARE(m_tdb->count("pedidoitens", "codproblema=? and codbox=3", {kProblem}), 3);
    auto* grid = screen->findChild<ui::DataGrid*>("DBGrid1");
    QVERIFY(grid);
    // Two rows, not three. The line for the missing employee 99 is left out of the grid, even
    // though the box update above reached it.
    QCOMPARE(grid->model()->rowCount(), 2);
    // Opening with nothing kept and nothing wrong shows no message at all.
    QCOMPARE(m_messages->shown().size(), 0);
}

void tst_WorkScreen::start_data()
{
    QTest::addColumn<bool>("items");
    QTest::addColumn<QString>("request");       // status of a parts request of the problem item, "" for none
    QTest::addColumn<QString>("elsewhere");     // another terminal starts ("M") or finishes ("F") it meanwhile
    QTest::addColumn<int>("answer");            // -1: no question expected
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<bool>("started");          // by this screen
    // With no item lines the start is refused before any question is asked, so answer is -1.
    QTest::newRow("no item lines") << false << "" << "" << -1 << QStringList{"Não tem itens lançados na OS"} << false;
    QTest::newRow("answer No") << true << "" << "" << 0 << QStringList{} << false;
    // A pending request does not stop the question. The refusal comes only after the Yes, and
    // nothing is started.
    QTest::newRow("pending parts request")
        << true << "P" << "" << 1 << QStringList{"Ainda existem solicitações de peças pendentes"} << false;
    // An approved request ('A') does not hold back the start.
    QTest::newRow("approved parts request") << true << "A" << "" << 1 << QStringList{} << true;
    QTest::newRow("started") << true << "" << "" << 1 << QStringList{} << true;
    // The question is answered Yes, but the item changed underneath the screen. The screen warns
    // instead of writing.
    QTest::newRow("started on another terminal meanwhile")
        << true << "" << "M" << 1 << QStringList{"Este conserto já foi iniciado em outro terminal."} << false;
    // A screen opened before the repair was started and finished elsewhere:
    // the start must not bring the finished repair back.
    QTest::newRow("finished on another terminal meanwhile")
        << true << "" << "F" << 1 << QStringList{"Este conserto já foi finalizado em outro terminal."} << false;
}

void tst_WorkScreen::start()
{
    QFETCH(bool, items);
    QFETCH(QString, request);
    QFETCH(QString, elsewhere);
    // Any non-empty value means another terminal changed the item, whether it started it or
    // finished it.
    const bool startedElsewhere = !elsewhere.isEmpty();
    QFETCH(int, answer);
    QFETCH(QStringList, warnings);
    QFETCH(bool, started);
    // Deletes every item line in the database, which here means only kProblem's three.
    if (!items)
        m_tdb->exec("delete from pedidoitens");
    // Quantity 2 of product 1 at a fixed time. finish_data() expects this same row to be named in
    // its warning.
    if (!request.isEmpty())
        m_tdb->exec("insert into solicitacaoitens (status, numped, codproblema, codprod, qt, dtsolicitacao, "
                    "hrsolicitacao) values (?, ?, ?, 1, 2, '2026-12-10', '09:10:00')",
                    {request, kOrder, kProblem});
    auto screen = openScreen();
    QVERIFY(screen);
    auto* btnIniciar = screen->findChild<QPushButton*>("btnIniciar");
    QVERIFY(btnIniciar->isEnabled());
    // Written after the screen opened, so the screen still believes the item is open. The other
    // terminal's start also leaves one log row and one print row, tagged with codprod 9, which the
    // checks below tell apart from anything this screen would write.
    if (startedElsewhere) {
        m_tdb->exec("update problemaitens set status=?, dtinicio='2024-03-01', hrinicio='08:00:00', usuario='BETO',"
                    " dtfim=if(?='F', '2024-03-02', null) where codproblema=?",
                    {elsewhere, elsewhere, kProblem});
        m_tdb->exec("insert into log_sistema (log, codproblema) values ('BETO', ?)", {kProblem});
        m_tdb->exec("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) values (?, 9, 'N', 1, 'X', ?)",
                    {kOrder, kProblem});
    }
    // Queued before the click, because the question is asked inside click().
    if (answer >= 0)
        m_messages->answer(answer == 1);

    btnIniciar->click();

    // Exactly one start question, or none at all; never two.
    QCOMPARE(m_messages->texts("ask"),
             answer >= 0 ? QStringList{"Deseja INICIAR o serviço agora?"} : QStringList{});
    QCOMPARE(m_messages->texts("warn"), warnings);
    for (const auto& s : m_messages->shown())
        QCOMPARE(s.caption, kAtencao);
    // One log row comes either from this screen's start or from the other terminal's insert. A
    // refused start adds none.
    QCOMPARE(m_tdb->count("log_sistema"), started || startedElsewhere ? 1 : 0);
    // A start by this screen leaves two rows in imprimir. A start elsewhere leaves only the other
    // terminal's one, and a refused start leaves none.
    QCOMPARE(m_tdb->count("imprimir"), started ? 2 : startedElsewhere ? 1 : 0);
    // The start button ends up disabled whenever the item is started, whoever started it.
    if (started || startedElsewhere)
        QVERIFY(!btnIniciar->isEnabled());
    else
        QVERIFY(btnIniciar->isEnabled());
    if (started) {
        QCOMPARE(status(), QStringLiteral("M"));
        QCOMPARE(m_tdb->scalar("select usuario from problemaitens where codproblema=?", {kProblem}).toString(),
                 QStringLiteral("ANA"));
    } else if (startedElsewhere) {
        // Nothing of the other terminal's start (or finish) is touched.
        const auto row = m_tdb->rows("select status, usuario, dtinicio, hrinicio, dtfim from problemaitens where codproblema=?",
                                     {kProblem}).value(0);
        QCOMPARE(row.value(0).toString(), elsewhere);
        QCOMPARE(row.value(1).toString(), QStringLiteral("BETO"));
        QCOMPARE(row.value(2).toDate(), QDate(2024, 3, 1));
        QCOMPARE(row.value(3).toString().left(5), QStringLiteral("08:00"));
        // dtfim stays null when the other terminal only started the repair ('M'), and keeps its
        // date when it finished it ('F').
        QCOMPARE(row.value(4).isNull(), elsewhere == QLatin1String("M"));
        QCOMPARE(m_tdb->count("imprimir", "codprod=9"), 1);
    } else {
        QCOMPARE(status(), QStringLiteral("A"));
    }
    // Finish stays available in every row except the one where another terminal finished the item.
    QCOMPARE(screen->findChild<QPushButton*>("btnFinalizar")->isEnabled(), elsewhere != QLatin1String("F"));
}

void tst_WorkScreen::startFailureLeavesScreenAsItWas()
{
    auto screen = openScreen();
    QVERIFY(screen);
    // The log row fails after the problem item's start.
    m_tdb->exec("rename table log_sistema to log_sistema_fora");
    // Yes is queued so that the start gets past the question and reaches the writes.
    m_messages->answer(true);
    screen->findChild<QPushButton*>("btnIniciar")->click();
    // Renamed back straight after the click, so the checks, cleanup and later tests find the table
    // again.
    m_tdb->exec("rename table log_sistema_fora to log_sistema");

    QCOMPARE(m_messages->texts("error").size(), 1);
    // Said in Portuguese, with what to do; the server's words (which name
    // the table) are in the log.
    QCOMPARE(m_messages->texts("error").value(0), data::forPerson(QStringLiteral("1146"), QString()));
    QFile log(applog::path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("log_sistema' doesn't exist")));
    QCOMPARE(m_messages->texts("warn"), QStringList{});
    // Status, start date, print rows and tecnicos rows all stay as they were. The failed log
    // insert undid the item's start along with itself.
    QCOMPARE(status(), QStringLiteral("A"));
    QVERIFY(m_tdb->scalar("select dtinicio from problemaitens where codproblema=?", {kProblem}).isNull());
    QCOMPARE(m_tdb->count("imprimir"), 0);
    QCOMPARE(m_tdb->count("tecnicos"), 0);
    // The start button stays enabled, so the mechanic can try again.
    QVERIFY(screen->findChild<QPushButton*>("btnIniciar")->isEnabled());
}

void tst_WorkScreen::finish_data()
{
    QTest::addColumn<QString>("state"); // of the problem item when the screen opens
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("otherOpen"); // the order's other problem item still open
    QTest::addColumn<bool>("finishedElsewhere");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("information");
    QTest::addColumn<bool>("closes");
    // Never started: the finish is refused before the question is asked.
    QTest::newRow("never started")
        << "not started" << "" << false << false << QStringList{"O problema ainda não foi iniciado"} << QStringList{} << false;
    // Refused before the question, naming the request and what to do.
    QTest::newRow("pending parts request")
        << "under repair" << "P" << false << false
        << QStringList{"Ainda existem solicitações de peças pendentes:\n"
                       "- FILTRO (código 1, quantidade 2), pedida em "
                           + QLocale().toString(QDate(2026, 12, 10), workshop::regionalShortDateFormat(QLocale()))
                           + " às 09:10\n\n"
                       "Aguarde a resposta do estoque, ou exclua a solicitação em \"SOLICITAÇÃO DE PEÇAS E "
                       "SERVIÇOS\" se a peça não for mais necessária; depois finalize."}
        << QStringList{} << false;
    // A request that is already approved ('A') does not hold back the finish. kOther is finished,
    // so this is the order's last open item, and the order is reported ready for the customer.
    QTest::newRow("last problem of the order")
        << "under repair" << "A" << false << false << QStringList{} << QStringList{"Veículo já pode ser entrege ao cliente"}
        << true;
    // kOther is made open again below. Finishing kProblem then leaves the order at 'A' and shows
    // no information.
    QTest::newRow("another problem still open")
        << "under repair" << "" << true << false << QStringList{} << QStringList{} << true;
    QTest::newRow("finished on another terminal meanwhile")
        << "under repair" << "" << false << true << QStringList{"Este conserto já foi finalizado em outro terminal."}
        << QStringList{} << false;
}

void tst_WorkScreen::finish()
{
    QFETCH(QString, state);
    QFETCH(QString, request);
    QFETCH(bool, otherOpen);
    QFETCH(bool, finishedElsewhere);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, information);
    QFETCH(bool, closes);
    // Under repair means status 'M' with a start date. The 'not started' row leaves the item as
    // init() made it.
    if (state == QLatin1String("under repair"))
        m_tdb->exec("update problemaitens set status='M', dtinicio=current_date where codproblema=?", {kProblem});
    // Puts kOther back to 'M' with no end date, so the order still has work open.
    if (otherOpen)
        m_tdb->exec("update problemaitens set status='M', dtfim=null where codproblema=?", {kOther});
    if (!request.isEmpty())
        m_tdb->exec("insert into solicitacaoitens (status, numped, codproblema, codprod, qt, dtsolicitacao, "
                    "hrsolicitacao) values (?, ?, ?, 1, 2, '2026-12-10', '09:10:00')",
                    {request, kOrder, kProblem});
    auto screen = openScreen();
    QVERIFY(screen);
    screen->show();
    auto* memo = screen->findChild<ui::DataMemo*>("RzDBMemo2");
    // The text is typed before the click, so the close that follows a successful finish can be
    // seen to save and stamp it.
    memo->setPlainText(QStringLiteral("trocado o rolamento"));
    // Changed after the screen opened, so only the write made at the click finds the item already
    // finished.
    if (finishedElsewhere)
        m_tdb->exec("update problemaitens set status='F', dtfim=current_date where codproblema=?", {kProblem});
    // Not started and pending requests are refused before the question.
    const bool asked = state != QLatin1String("not started") && request != QLatin1String("P");
    if (asked)
        m_messages->answer(true);

    screen->findChild<QPushButton*>("btnFinalizar")->click();

    QCOMPARE(m_messages->texts("ask"), asked ? QStringList{"Deseja FINALIZAR o serviço agora?"} : QStringList{});
    QCOMPARE(m_messages->texts("warn"), warnings);
    QCOMPARE(m_messages->texts("inform"), information);
    QCOMPARE(m_messages->texts("error"), QStringList{});
    // A finish that succeeds closes the screen. Every refusal leaves it shown.
    QCOMPARE(screen->isVisible(), !closes);
    // Each successful finish writes exactly one log row whose text starts with FINALIZADO.
    QCOMPARE(m_tdb->count("log_sistema", "log like 'FINALIZADO%'"), closes ? 1 : 0);
    if (closes) {
        QCOMPARE(status(), QStringLiteral("F"));
        // Closing went through "Sair [ESC]": the observation is saved and stamped.
        const auto row = m_tdb->rows("select ObsMecanico, UsurObs from problemaitens where codproblema=?", {kProblem}).value(0);
        QCOMPARE(row.value(0).toString(), QStringLiteral("trocado o rolamento"));
        QCOMPARE(row.value(1).toString(), QStringLiteral("ANA"));
        // The order turns 'R' only in the row where the vehicle information was shown, that is,
        // when no other problem item of the order is open.
        QCOMPARE(m_tdb->scalar("select status from pedido where numped=?", {kOrder}).toString(),
                 information.isEmpty() ? QStringLiteral("A") : QStringLiteral("R"));
    } else {
        QCOMPARE(m_tdb->scalar("select status from pedido where numped=?", {kOrder}).toString(), QStringLiteral("A"));
    }
    if (finishedElsewhere)
        QVERIFY(!screen->findChild<QPushButton*>("btnFinalizar")->isEnabled());
}

void tst_WorkScreen::partsButton_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("answer"); // -1: no question
    QTest::addColumn<bool>("reopened");
    QTest::addColumn<bool>("partsScreen");
    QTest::newRow("not finished: straight to the requests") << false << -1 << false << true;
    QTest::newRow("finished, reopen confirmed") << true << 1 << true << true;
    QTest::newRow("finished, reopen refused") << true << 0 << false << false;
}

void tst_WorkScreen::partsButton()
{
    QFETCH(bool, finished);
    QFETCH(int, answer);
    QFETCH(bool, reopened);
    QFETCH(bool, partsScreen);
    // usuarioFim is set to BETO in every row, so the last check can show that a reopen leaves it
    // alone.
    m_tdb->exec("update problemaitens set status=?, dtinicio=current_date, dtfim=if(?, current_date, null), "
                "usuarioFim='BETO' where codproblema=?",
                {finished ? "F" : "M", finished, kProblem});
    auto screen = openScreen();
    QVERIFY(screen);
    if (answer >= 0)
        m_messages->answer(answer == 1);
    bool opened = false;
    // The parts screen, when it opens, is seen from inside its own loop (the
    // button's read runs first, while the screen shows that it is busy);
    // the timer goes with this test either way.
    QTimer inside;
    connect(&inside, &QTimer::timeout, this, [&opened] {
        // Polls every 10 ms. The parts screen is found as the active modal widget and closed with
        // reject(), which lets click() return.
        if (auto* parts = qobject_cast<PartsRequestScreen*>(QApplication::activeModalWidget())) {
            opened = true;
            parts->reject();
        }
    });
    inside.start(10);
    screen->findChild<QPushButton*>("btnSolicitacao")->click();
    // Stopped as soon as click() returns, so the timer fires no more.
    inside.stop();
    QCOMPARE(opened, partsScreen);
    // After it closed, no parts screen is left as a child of the work screen.
    QVERIFY(screen->findChildren<PartsRequestScreen*>().isEmpty());
    QCOMPARE(m_messages->texts("ask"),
             answer >= 0 ? QStringList{"Esse serviço já está finalizado. Deseja reabrir?"} : QStringList{});
    QCOMPARE(m_tdb->count("log_sistema", "log like 'REABERTURA DO CONSERTO DO PROBLEMA: RODA FAZ BARULHO'"),
             reopened ? 1 : 0);
    const bool finishedNow = finished && !reopened;
    // Status is 'M' both when the item was never finished and when it was reopened. It stays 'F'
    // only after a refused reopen.
    QCOMPARE(status(), finishedNow ? QStringLiteral("F") : QStringLiteral("M"));
    // Start stays disabled in every row, because the item was started in each of them.
    QVERIFY(!screen->findChild<QPushButton*>("btnIniciar")->isEnabled());
    QCOMPARE(screen->findChild<QPushButton*>("btnFinalizar")->isEnabled(), !finishedNow);
    // A reopen keeps who finished it.
    QCOMPARE(m_tdb->scalar("select usuarioFim from problemaitens where codproblema=?", {kProblem}).toString(),
             QStringLiteral("BETO"));
}

// REABRIR: offered on a finished repair only, in the pause's place; the
// request button's question and guarded step, the log row once; a repair
// reopened meanwhile on another terminal is said so and nothing is written.
void tst_WorkScreen::reopenButton_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("answer"); // -1: the button is not there
    QTest::addColumn<bool>("reopenedElsewhere");
    QTest::addColumn<QString>("warned");
    QTest::newRow("not finished: no button") << false << -1 << false << QString();
    QTest::newRow("finished, reopen confirmed") << true << 1 << false << QString();
    QTest::newRow("finished, reopen refused") << true << 0 << false << QString();
    QTest::newRow("finished, reopened meanwhile elsewhere")
        << true << 1 << true << QStringLiteral("Este conserto já foi reaberto em outro terminal.");
}

void tst_WorkScreen::reopenButton()
{
    QFETCH(bool, finished);
    QFETCH(int, answer);
    QFETCH(bool, reopenedElsewhere);
    QFETCH(QString, warned);
    // usuarioFim is BETO in every row, just as in partsButton().
    m_tdb->exec("update problemaitens set status=?, dtinicio=current_date, dtfim=if(?, current_date, null), "
                "usuarioFim='BETO' where codproblema=?",
                {finished ? "F" : "M", finished, kProblem});
    auto screen = openScreen();
    QVERIFY(screen);
    auto* reabrir = screen->findChild<QPushButton*>("btnReabrir");
    auto* pausar = screen->findChild<QPushButton*>("btnPausar");
    QVERIFY(reabrir && pausar);
    // isVisibleTo is used because the screen itself is never shown in this test.
    QCOMPARE(reabrir->isVisibleTo(screen.get()), finished);
    QCOMPARE(pausar->isVisibleTo(screen.get()), !finished);
    // The pause's place keeps its width whichever button it shows.
    QCOMPARE(reabrir->width(), pausar->width());
    // The not-finished row ends here: there is no REABRIR button to press.
    if (answer < 0)
        return;
    QVERIFY(reabrir->isEnabled());
    // Written after opening, so the screen still shows the item as finished while the server
    // already has it reopened.
    if (reopenedElsewhere)
        m_tdb->exec("update problemaitens set status='M', dtfim=null where codproblema=?", {kProblem});
    m_messages->answer(answer == 1);
    reabrir->click();
    QCOMPARE(m_messages->texts("ask"), QStringList{"Esse serviço já está finalizado. Deseja reabrir?"});
    QCOMPARE(m_messages->texts("warn"), warned.isEmpty() ? QStringList{} : QStringList{warned});
    const bool reopened = answer == 1 && !reopenedElsewhere;
    QCOMPARE(m_tdb->count("log_sistema", "log like 'REABERTURA DO CONSERTO DO PROBLEMA: RODA FAZ BARULHO'"),
             reopened ? 1 : 0);
    // Every Yes ends at 'M', whether this screen reopened the item or the other terminal already
    // had. A No leaves it at 'F'.
    QCOMPARE(status(), answer == 1 ? QStringLiteral("M") : QStringLiteral("F"));
    // No parts screen: REABRIR only reopens.
    QVERIFY(screen->findChildren<PartsRequestScreen*>().isEmpty());
    // After a reopen, the pause button takes REABRIR's place again and finish becomes available.
    if (reopened) {
        QVERIFY(!reabrir->isVisibleTo(screen.get()));
        QVERIFY(pausar->isVisibleTo(screen.get()) && pausar->isEnabled());
        QVERIFY(screen->findChild<QPushButton*>("btnFinalizar")->isEnabled());
    } else if (answer == 0) {
        // A refused reopen leaves REABRIR in place, so the mechanic can try again.
        QVERIFY(reabrir->isVisibleTo(screen.get()));
    }
}

// The colour a memo is drawn in, away from its text: what the mechanic sees,
// whatever the palette or a style sheet says.
static QColor shownBackground(ui::DataMemo* memo)
{
    // Grabbed from the viewport and sampled 4 pixels in from the bottom-right corner, away from
    // the top-left where the text begins.
    const QImage img = memo->viewport()->grab().toImage();
    return img.pixelColor(img.width() - 4, img.height() - 4);
}

// Clicking into one of the two memos paints it yellow and the other white,
// both ways, whatever colours the layout gave them.
void tst_WorkScreen::memoHighlightFollowsTheClick()
{
    auto screen = openScreen();
    QVERIFY(screen);
    screen->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    auto* description = screen->findChild<ui::DataMemo*>("RzDBMemo1");
    auto* observation = screen->findChild<ui::DataMemo*>("RzDBMemo2");
    const QColor yellow(255, 255, 0), white(255, 255, 255);
    // Two rounds, so the colours are seen to swap in both directions more than once.
    for (int round = 0; round < 2; ++round) {
        // Clicked at (5, 5) inside the viewport, so the click lands in the memo's text area.
        QTest::mouseClick(observation->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(observation->hasFocus());
        QCOMPARE(shownBackground(observation), yellow);
        QCOMPARE(shownBackground(description), white);
        QTest::mouseClick(description->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(description->hasFocus());
        QCOMPARE(shownBackground(description), yellow);
        QCOMPARE(shownBackground(observation), white);
    }
}

void tst_WorkScreen::observationOnLeavingTheMemo()
{
    auto screen = openScreen();
    QVERIFY(screen);
    screen->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    auto* memo = screen->findChild<ui::DataMemo*>("RzDBMemo2");
    auto* grid = screen->findChild<ui::DataGrid*>("DBGrid1");

    // Short: saved, not stamped.
    memo->setFocus(Qt::TabFocusReason);
    // This short text is saved without a stamp, and its spaces and newline are stored exactly as
    // typed.
    memo->setPlainText(QStringLiteral(" ok \n"));
    // Moving focus out of the memo to the grid is what triggers the save.
    grid->setFocus(Qt::TabFocusReason);
    QCOMPARE(m_tdb->scalar("select ObsMecanico from problemaitens where codproblema=?", {kProblem}).toString(),
             QStringLiteral(" ok \n"));
    QVERIFY(m_tdb->scalar("select UsurObs from problemaitens where codproblema=?", {kProblem}).isNull());
    // m_order's problem row holds the saved text as well, so the problems screen shows it too.
    QCOMPARE(m_order->problem->asString(QStringLiteral("ObsMecanico")), QStringLiteral(" ok \n"));

    // Long enough: stamped, in the database and in the problems screen's row.
    memo->setFocus(Qt::TabFocusReason);
    memo->setPlainText(QStringLiteral("folga na bucha"));
    grid->setFocus(Qt::TabFocusReason);
    QCOMPARE(m_tdb->scalar("select UsurObs from problemaitens where codproblema=?", {kProblem}).toString(),
             QStringLiteral("ANA"));
    QCOMPARE(m_order->problem->asString(QStringLiteral("UsurObs")), QStringLiteral("ANA"));

    // A later user changes the text, on a screen opened for him; the stamp
    // stays the first one's.
    screen.reset();
    m_order->user.USUARIO = QStringLiteral("BETO");
    screen = openScreen();
    QVERIFY(screen);
    screen->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    memo = screen->findChild<ui::DataMemo*>("RzDBMemo2");
    grid = screen->findChild<ui::DataGrid*>("DBGrid1");
    memo->setFocus(Qt::TabFocusReason);
    memo->setPlainText(QStringLiteral("folga na bucha, trocada"));
    grid->setFocus(Qt::TabFocusReason);
    const auto row = m_tdb->rows("select ObsMecanico, UsurObs from problemaitens where codproblema=?", {kProblem}).value(0);
    QCOMPARE(row.value(0).toString(), QStringLiteral("folga na bucha, trocada"));
    // UsurObs stays ANA, the first stamp, even though BETO changed the text.
    QCOMPARE(row.value(1).toString(), QStringLiteral("ANA"));
    QCOMPARE(m_messages->shown().size(), 0);
}

void tst_WorkScreen::escPostsAndStampsThenCloses()
{
    auto screen = openScreen();
    QVERIFY(screen);
    screen->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    auto* memo = screen->findChild<ui::DataMemo*>("RzDBMemo2");
    memo->setFocus(Qt::TabFocusReason);
    memo->setPlainText(QStringLiteral("vazamento no carter"));
    // Esc is pressed while the memo still has focus, so the save has to happen before the screen
    // hides.
    QTest::keyClick(memo, Qt::Key_Escape);
    QTRY_VERIFY(!screen->isVisible());
    const auto row = m_tdb->rows("select ObsMecanico, UsurObs, CodUsurObs from problemaitens where codproblema=?",
                                 {kProblem}).value(0);
    QCOMPARE(row.value(0).toString(), QStringLiteral("vazamento no carter"));
    QCOMPARE(row.value(1).toString(), QStringLiteral("ANA"));
    // CodUsurObs is stamped together with the name.
    QCOMPARE(row.value(2).toInt(), 7);
    // Leaving the memo while the screen closes reports nothing.
    QCOMPARE(m_messages->shown().size(), 0);
}

// With the server gone, Esc still leaves the screen; the observation is
// kept on the workstation and offered again, with a notice, the next time
// the problem item is opened, then saved with the usual stamp.
void tst_WorkScreen::observationKeptWhenTheServerIsGone_data()
{
    QTest::addColumn<bool>("knownOffline");
    QTest::newRow("connection refused") << false;
    QTest::newRow("board already without connection") << true;
}

void tst_WorkScreen::observationKeptWhenTheServerIsGone()
{
    QFETCH(bool, knownOffline);
    // Kept so the good settings can be restored later and so the database the draft is filed under
    // can be named.
    const data::ConnectionSettings good = m_session->db().settings();
    workshop::ObservationDrafts drafts;
    {
        auto screen = openScreen();
        QVERIFY(screen);
        screen->show();
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        auto* memo = screen->findChild<ui::DataMemo*>("RzDBMemo2");
        memo->setFocus(Qt::TabFocusReason);
        memo->setPlainText(QStringLiteral("barulho na suspensão dianteira"));
        // The server goes away.
        m_session->db().close();
        data::ConnectionSettings dead = good;
        dead.port = 1;
        m_session->db().setSettings(dead);
        // In one row the session already counts as offline. In the other it only learns by failing
        // to connect. Both rows must end the same way.
        m_session->setOffline(knownOffline);
        QTest::keyClick(memo, Qt::Key_Escape);
        QTRY_VERIFY(!screen->isVisible());
    }
    // Exactly one warning and no error: the failure is reported as the text having been kept.
    const QStringList warned = m_messages->texts(QStringLiteral("warn"));
    QCOMPARE(warned.size(), 1);
    QVERIFY(warned.first().startsWith(QStringLiteral("A observação não pôde ser gravada no servidor")));
    QVERIFY(m_messages->texts(QStringLiteral("error")).isEmpty());
    QVERIFY(m_tdb->scalar("select ObsMecanico from problemaitens where codproblema=?", {kProblem}).isNull());
    const auto kept = drafts.find(good.database, QString::number(kProblem)).drafts;
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().text, QStringLiteral("barulho na suspensão dianteira"));
    QCOMPARE(kept.first().user, QStringLiteral("ANA"));
    // The draft is filed under kProblem only; kOther has none.
    QVERIFY(drafts.find(good.database, QString::number(kOther)).drafts.isEmpty());

    // The server is back; another mechanic opens the item: the text is
    // offered again and saved as any observation is.
    m_session->setOffline(false);
    m_session->db().setSettings(good);
    m_messages->clear();
    // Changing both the user and the code shows that the stamp comes from whoever saves, not from
    // whoever typed the kept text.
    m_order->user.USUARIO = QStringLiteral("BETO");
    m_order->user.CODUSUARIO = QStringLiteral("8");
    {
        auto screen = openScreen();
        QVERIFY(screen);
        // The notice comes while the screen opens, before it is shown.
        QCOMPARE(m_messages->texts(QStringLiteral("inform")).size(), 1);
        QVERIFY(m_messages->texts(QStringLiteral("inform")).first().contains(QStringLiteral("guardada neste computador")));
        screen->show();
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        auto* memo = screen->findChild<ui::DataMemo*>("RzDBMemo2");
        QCOMPARE(memo->toPlainText(), QStringLiteral("barulho na suspensão dianteira"));
        memo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(memo, Qt::Key_Escape);
        QTRY_VERIFY(!screen->isVisible());
    }
    const auto row = m_tdb->rows("select ObsMecanico, UsurObs, CodUsurObs from problemaitens where codproblema=?",
                                 {kProblem}).value(0);
    QCOMPARE(row.value(0).toString(), QStringLiteral("barulho na suspensão dianteira"));
    QCOMPARE(row.value(1).toString(), QStringLiteral("BETO"));
    QCOMPARE(row.value(2).toInt(), 8);
    // Saving removes the draft, and no warning is shown because the server took the text.
    QVERIFY(drafts.find(good.database, QString::number(kProblem)).drafts.isEmpty());
    QCOMPARE(m_messages->texts(QStringLiteral("warn")).size(), 0);
}

// The problem item is deleted on another terminal while the screen is
// open: the observation is not taken as saved; it stays on the workstation
// and the mechanic is told, once.
void tst_WorkScreen::observationOfADeletedItemIsKept()
{
    auto screen = openScreen();
    QVERIFY(screen);
    screen->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    auto* memo = screen->findChild<ui::DataMemo*>("RzDBMemo2");
    memo->setFocus(Qt::TabFocusReason);
    memo->setPlainText(QStringLiteral("folga na bucha"));
    // Deleted behind the screen's back. Moving focus then tries to save onto a row that no longer
    // exists.
    m_tdb->exec("delete from problemaitens where codproblema=?", {kProblem});
    screen->findChild<ui::DataGrid*>("DBGrid1")->setFocus(Qt::TabFocusReason);
    QCOMPARE(m_messages->texts(QStringLiteral("warn")).size(), 1);
    QVERIFY(m_messages->texts(QStringLiteral("warn")).first().contains(QStringLiteral("excluído em outro terminal")));
    // The text is kept as a draft at once, on that focus change.
    QCOMPARE(kept().drafts.size(), 1);

    memo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(memo, Qt::Key_Escape);
    QTRY_VERIFY(!screen->isVisible());
    // Esc tries again and still finds no row. It keeps the same single draft and does not warn a
    // second time.
    QCOMPARE(m_messages->texts(QStringLiteral("warn")).size(), 1);
    QVERIFY(m_messages->texts(QStringLiteral("error")).isEmpty());
    const auto drafts = kept().drafts;
    QCOMPARE(drafts.size(), 1);
    QCOMPARE(drafts.first().text, QStringLiteral("folga na bucha"));
}

// A draft kept while the server was away is a change to the text it was
// typed over: a colleague's newer text saved meanwhile stays, the draft's
// words come after it.
void tst_WorkScreen::draftOverAColleaguesNewerText_data()
{
    QTest::addColumn<QString>("before");    // stored when the draft was typed
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("colleague"); // saved elsewhere meanwhile; empty: nobody
    QTest::addColumn<QString>("expected");
    QTest::newRow("added to the text")
        << "troca de oleo" << "troca de oleo\nbarulho na roda" << "troca de oleo e filtro"
        << "troca de oleo e filtro\nbarulho na roda";
    QTest::newRow("rewritten") << "troca de oleo" << "revisar freios" << "troca de oleo e filtro"
                               << "troca de oleo e filtro\nrevisar freios";
    QTest::newRow("nobody else wrote") << "troca de oleo" << "troca de oleo\nbarulho na roda" << ""
                                       << "troca de oleo\nbarulho na roda";
}

void tst_WorkScreen::draftOverAColleaguesNewerText()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, colleague);
    QFETCH(QString, expected);
    // The stored text that the draft is typed over.
    m_tdb->exec("update problemaitens set ObsMecanico=? where codproblema=?", {before, kProblem});
    {
        auto screen = openScreen();
        QVERIFY(screen);
        screen->show();
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        // The server goes away after the screen is in, so the screen already read the before text.
        serverGone();
        QVERIFY(typeAndLeave(*screen, typed));
    }
    QCOMPARE(kept().drafts.size(), 1);
    serverBack();
    // The colleague's text is saved after the draft was kept and the server came back.
    if (!colleague.isEmpty())
        m_tdb->exec("update problemaitens set ObsMecanico=? where codproblema=?", {colleague, kProblem});
    m_messages->clear();

    auto screen = openScreen();
    QVERIFY(screen);
    const QStringList informed = m_messages->texts(QStringLiteral("inform"));
    QCOMPARE(informed.size(), 1);
    // The notice says the text has changed since then only when a colleague wrote something.
    QCOMPARE(informed.first().contains(QStringLiteral("mudou desde então")), !colleague.isEmpty());
    auto* memo = screen->findChild<ui::DataMemo*>("RzDBMemo2");
    // In the "added" row, only the words the draft added ("barulho na roda") follow the
    // colleague's text. In the "rewritten" row, the whole draft follows it. With nobody else
    // writing, the draft is offered as typed.
    QCOMPARE(memo->toPlainText(), expected);
    // Typing the offered text over itself saves it unchanged.
    QVERIFY(typeAndLeave(*screen, memo->toPlainText()));
    QCOMPARE(storedObservation().toString(), expected);
    QVERIFY(kept().drafts.isEmpty());
    QCOMPARE(m_messages->texts(QStringLiteral("warn")).size(), 0);
}

// Two windows on the same item both keep what their mechanic typed; the
// next window offers both texts, and saving it removes both drafts.
void tst_WorkScreen::draftsOfTwoWindowsAreBothOffered()
{
    auto first = openScreen();
    QVERIFY(first);
    // Built directly on the datasets that are already open, without going through openScreen().
    auto second = std::make_unique<WorkScreen>(*m_session, m_order->context(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!second->isReading(), 20000);
    serverGone();
    QVERIFY(typeAndLeave(*first, QStringLiteral("barulho na roda")));
    QVERIFY(typeAndLeave(*second, QStringLiteral("vazamento de oleo")));
    // Each window kept its own draft; the second did not replace the first.
    QCOMPARE(kept().drafts.size(), 2);
    first.reset();
    second.reset();
    serverBack();
    m_messages->clear();

    auto screen = openScreen();
    QVERIFY(screen);
    QCOMPARE(m_messages->texts(QStringLiteral("inform")).size(), 1);
    QVERIFY(m_messages->texts(QStringLiteral("inform")).first().startsWith(QStringLiteral("2 observações")));
    auto* memo = screen->findChild<ui::DataMemo*>("RzDBMemo2");
    // Both drafts are offered, joined by a newline, with the first window's text first.
    QCOMPARE(memo->toPlainText(), QStringLiteral("barulho na roda\nvazamento de oleo"));
    QVERIFY(typeAndLeave(*screen, memo->toPlainText()));
    QCOMPARE(storedObservation().toString(), QStringLiteral("barulho na roda\nvazamento de oleo"));
    QVERIFY(kept().drafts.isEmpty());
}

// A draft cut short (a crash of an earlier version, a full disk) is told
// to the mechanic and left where it is, even after the item's observation
// is saved.
void tst_WorkScreen::unreadableDraftIsToldAndKept()
{
    // A second ObservationDrafts, built with its own constructor arguments, keeps the draft. Its
    // folder holds only that one file, which is then taken as the draft's path.
    workshop::ObservationDrafts other(QString(), QStringLiteral("other"));
    workshop::ObservationDraft d;
    d.text = QStringLiteral("barulho na suspensão dianteira");
    QVERIFY(other.keep(m_tdb->settings().database, QString::number(kProblem), d));
    const QString path = QDir(other.folder()).entryInfoList(QDir::Files).value(0).absoluteFilePath();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Cut to half its length, so the file can no longer be read back as a draft.
    QVERIFY(f.resize(f.size() / 2));
    f.close();
    QFile cut(path);
    QVERIFY(cut.open(QIODevice::ReadOnly));
    // The bytes are kept so that, after the save, the file can be shown to be left exactly as it
    // was.
    const QByteArray bytes = cut.readAll();
    cut.close();

    auto screen = openScreen();
    QVERIFY(screen);
    const QStringList warned = m_messages->texts(QStringLiteral("warn"));
    QCOMPARE(warned.size(), 1);
    QVERIFY(warned.first().contains(QStringLiteral("não pôde ser lida")));
    // The warning names the file by its path in native separators.
    QVERIFY(warned.first().contains(QDir::toNativeSeparators(path)));
    QVERIFY(typeAndLeave(*screen, QStringLiteral("folga na bucha")));
    QCOMPARE(storedObservation().toString(), QStringLiteral("folga na bucha"));
    QVERIFY(cut.open(QIODevice::ReadOnly));
    QCOMPARE(cut.readAll(), bytes);
}

// Neither the server nor the workstation took the text (the drafts folder
// cannot be created): the mechanic is told, and leaving asks first, since
// the text would be lost.
void tst_WorkScreen::textNeitherSavedNorKept_data()
{
    QTest::addColumn<bool>("leaveAnyway");
    QTest::newRow("stays, then saves") << false;
    QTest::newRow("leaves the text behind") << true;
}

void tst_WorkScreen::textNeitherSavedNorKept()
{
    QFETCH(bool, leaveAnyway);
    const QString folder = workshop::ObservationDrafts().folder();
    QDir(folder).removeRecursively();
    // The parent folder is created so that a plain file can take the drafts folder's own path.
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto screen = openScreen();
    QVERIFY(screen);
    screen->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    auto* memo = screen->findChild<ui::DataMemo*>("RzDBMemo2");
    memo->setFocus(Qt::TabFocusReason);
    memo->setPlainText(QStringLiteral("barulho na roda"));
    serverGone();
    // Focus leaves the memo with the server gone and no folder to keep the text in.
    screen->findChild<ui::DataGrid*>("DBGrid1")->setFocus(Qt::TabFocusReason);
    const QStringList warned = m_messages->texts(QStringLiteral("warn"));
    QCOMPARE(warned.size(), 1);
    QVERIFY(warned.first().contains(QStringLiteral("nem guardada neste computador")));
    QVERIFY(warned.first().contains(QDir::toNativeSeparators(folder)));
    QVERIFY(warned.first().contains(QStringLiteral("será perdido")));

    // Queued for the question that Esc now asks.
    m_messages->answer(leaveAnyway);
    memo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(memo, Qt::Key_Escape);
    QCOMPARE(m_messages->texts(QStringLiteral("ask")).size(), 1);
    QVERIFY(m_messages->texts(QStringLiteral("ask")).first().endsWith(QStringLiteral("Deseja sair mesmo assim?")));
    // Esc adds no second warning, only the question.
    QCOMPARE(m_messages->texts(QStringLiteral("warn")).size(), 1);
    if (leaveAnyway) {
        QTRY_VERIFY(!screen->isVisible());
        QVERIFY(storedObservation().isNull());
        return;
    }
    QVERIFY(screen->isVisible());
    QCOMPARE(memo->toPlainText(), QStringLiteral("barulho na roda"));
    // The server is back: the same Esc saves and closes, without asking.
    serverBack();
    QTest::keyClick(memo, Qt::Key_Escape);
    QTRY_VERIFY(!screen->isVisible());
    QCOMPARE(storedObservation().toString(), QStringLiteral("barulho na roda"));
    // Still only one question in all: the second Esc saved and did not ask again.
    QCOMPARE(m_messages->texts(QStringLiteral("ask")).size(), 1);
}

void tst_WorkScreen::gridColours_data()
{
    QTest::addColumn<QString>("revenda");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("bold");
    // A service line ('N') is yellow, and bold only when selected. A selected product is white and
    // bold. An unselected product is not custom and keeps the grid's own colours.
    QTest::newRow("service") << "N" << false << true << QColor(Qt::yellow) << false;
    QTest::newRow("selected service") << "N" << true << true << QColor(Qt::yellow) << true;
    QTest::newRow("selected product") << "S" << true << true << QColor(Qt::white) << true;
    QTest::newRow("product") << "S" << false << false << QColor() << false;
    // The check is case-sensitive: lower-case n is not 'N', so the line is drawn as a product.
    QTest::newRow("lower-case n is a product") << "n" << false << false << QColor() << false;
}

void tst_WorkScreen::gridColours()
{
    QFETCH(QString, revenda);
    QFETCH(bool, selected);
    QFETCH(bool, custom);
    QFETCH(QColor, background);
    QFETCH(bool, bold);
    // itemCellStyle is static, so the colours are checked without opening a screen.
    const WorkScreen::CellStyle s = WorkScreen::itemCellStyle(revenda, selected);
    QCOMPARE(s.custom, custom);
    // background and text are compared only when custom is set.
    if (custom) {
        QCOMPARE(s.background, background);
        QCOMPARE(s.text, QColor(Qt::black));
    }
    QCOMPARE(s.bold, bold);
}

QTEST_MAIN(tst_WorkScreen)
#include "tst_workscreen.moc"
