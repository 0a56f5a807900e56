#include "app/MainWindow.h"

#include "data/AppLog.h"
#include "data/connection/DbError.h"
#include "screens/ProblemsScreen.h"
#include "screens/Reported.h"
#include "screens/Saving.h"
#include "screens/TakeOverScreen.h"
#include "widgets/AccentLabel.h"
#include "widgets/CaseValidator.h"
#include "widgets/AnalogClock.h"
#include "widgets/BoardGrid.h"
#include "widgets/Fonts.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/StaleBoard.h"
#include "widgets/WaitingListColours.h"
#include "workshop/board/BoardActions.h"
#include "workshop/board/BoardTiming.h"
#include "workshop/Clock.h"
#include "workshop/TextHelpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include <utility>


MainWindow::MainWindow(workshop::Session& session, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frmVantorel"));
    setFont(ui::tahoma(11));
    resize(1028, 572);

    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildBoardSide(central), 1);
    outer->addWidget(buildListSide(central));
    setCentralWidget(central);

    setUpTimers();
    connectControls();
    connectSession();

    // The window sees F5 whichever control has the focus.
    qApp->installEventFilter(this);

    setWindowTitle(titleFor(QCoreApplication::applicationFilePath()));
    m_timer1.start();
    if (m_probeTimer.interval() > 0)
        m_probeTimer.start();
    m_timerClock.start();
    TimerClockTimer();
}

// The board, under the banner that says the rows are not current.
QWidget* MainWindow::buildBoardSide(QWidget* central)
{
    auto* left = new QWidget(central);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    // Keeps trying in the background while the board is stale.
    m_staleBoard = new ui::StaleBoard(
        left, 16, 30, [this] { requestRefresh(workshop::BoardLoader::IfBusy::Skip); }, this);
    connect(m_staleBoard, &ui::StaleBoard::staleChanged, this, &MainWindow::dimLists);
    leftLayout->addWidget(m_staleBoard->banner());
    m_board = new ui::BoardGrid(&m_session.qryOS(), left);
    leftLayout->addWidget(m_board, 1);
    return left;
}

// The clock and the plate filter over the waiting list.
QWidget* MainWindow::buildListSide(QWidget* central)
{
    auto* right = new QWidget(central);
    // Narrow enough to leave two board panels their full content on a
    // 1024-pixel-wide screen.
    right->setFixedWidth(284);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(buildClockAndPlate(right));
    auto* title = new ui::AccentLabel(QStringLiteral("LISTA DE VEÍCULOS"), right);
    title->setFixedHeight(22);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(ui::tahoma(11, true));
    title->setAutoFillBackground(true);
    title->setStyleSheet(QStringLiteral("background-color: navy; color: white;"));
    rightLayout->addWidget(title);
    rightLayout->addWidget(buildWaitingList(right), 1);
    return right;
}

QWidget* MainWindow::buildClockAndPlate(QWidget* right)
{
    auto* top = new QWidget(right);
    top->setFixedHeight(228);
    auto* topLayout = new QVBoxLayout(top);
    m_clock = new ui::AnalogClock(top);
    m_clock->setObjectName(QStringLiteral("cxClock1"));
    topLayout->addWidget(m_clock, 0, Qt::AlignHCenter);
    auto* plateLabel = new ui::AccentLabel(QStringLiteral("PLACA"), top);
    plateLabel->setFont(ui::tahoma(11, true));
    topLayout->addWidget(plateLabel, 0, Qt::AlignHCenter);
    m_plate = new QLineEdit(top);
    m_plate->setObjectName(QStringLiteral("LabeledEdit1"));
    // The caption above is not tied to the box: a screen reader is told.
    m_plate->setAccessibleName(QStringLiteral("Placa"));
    m_plate->setAccessibleDescription(QStringLiteral("Filtra a lista de veículos pela placa"));
    m_plate->setFixedSize(121, 28);
    m_plate->setAlignment(Qt::AlignCenter);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(17);
    courier.setBold(true);
    m_plate->setFont(courier);
    m_plate->setValidator(new ui::CaseValidator(ui::CaseValidator::Case::Upper, m_plate));
    topLayout->addWidget(m_plate, 0, Qt::AlignHCenter);
    return top;
}

ui::DataGrid* MainWindow::buildWaitingList(QWidget* right)
{
    m_waitingList = new ui::DataGrid(&m_session.qryPendentes(),
                                      {{QStringLiteral("osgarantia"), QStringLiteral("GARANTIA"), 58},
                                       {QStringLiteral("placa"), QStringLiteral("PLACA"), 73},
                                       {QStringLiteral("cliente"), QStringLiteral("CLIENTE"), 202}},
                                      right);
    m_waitingList->setObjectName(QStringLiteral("DBGrid1"));
    m_waitingList->setAccessibleName(QStringLiteral("Lista de veículos"));
    m_waitingList->setAccessibleDescription(QStringLiteral("Ordens de serviço sem técnico; Enter abre a selecionada para assumir"));
    // The client's column takes what is left of the list's width, so the
    // list never scrolls sideways and no title is pushed out of view.
    m_waitingList->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_waitingList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::showWaitingListColours(m_waitingList);
    return m_waitingList;
}

void MainWindow::setUpTimers()
{
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    const workshop::BoardTiming timing = workshop::boardTiming();
    m_timer1.setInterval(timing.refreshMs);
    m_timer1.setTimerType(Qt::PreciseTimer);
    connect(&m_timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
    m_probeTimer.setObjectName(QStringLiteral("TimerSonda"));
    m_probeTimer.setInterval(timing.probeMs);
    connect(&m_probeTimer, &QTimer::timeout, this, &MainWindow::TimerSondaTimer);
    m_timerClock.setObjectName(QStringLiteral("TimerClock"));
    m_timerClock.setInterval(1000);
    connect(&m_timerClock, &QTimer::timeout, this, &MainWindow::TimerClockTimer);
}

void MainWindow::connectControls()
{
    connect(m_plate, &QLineEdit::textChanged, this, &MainWindow::LabeledEdit1Change);
    connect(m_board, &ui::BoardGrid::actionClicked, this, [this](int row, ui::BoardGrid::Action a) {
        switch (a) {
        case ui::BoardGrid::Action::Problems: Image2Click(row); break;
        case ui::BoardGrid::Action::OnHold: Image5Click(row); break;
        case ui::BoardGrid::Action::TakeOver: Image6Click(row); break;
        }
    });
    connect(m_waitingList, &ui::DataGrid::activatedRow, this, [this](int) { DBGrid1DblClick(); });
}

// The window's connection and the session: how a connection finds its host,
// and who hears of a lost server or asks for a refresh.
void MainWindow::connectSession()
{
    m_session.db().setBeforeConnect([this](data::ConnectionSettings& s) { return UniConnection1BeforeConnect(s); });
    // The actions' connection finds its host the same way, without a word:
    // the window's own connection is the one that tells of a missing file.
    m_session.actions().setBeforeConnect(data::sysTxtBeforeConnect());
    // An action that found the server gone: the board finds out too.
    connect(&m_session.db(), &data::Database::connectionLost, this,
            [this] { requestRefresh(workshop::BoardLoader::IfBusy::Skip); });
    m_session.setBackgroundRefresh([this] { requestRefresh(workshop::BoardLoader::IfBusy::Queue); });

    connect(&m_session, &workshop::Session::terminateRequested, this, &MainWindow::terminate);
    connect(&m_session, &workshop::Session::waitingListRebuildRequested, this, &MainWindow::LabeledEdit1Change);
}

MainWindow::~MainWindow()
{
    m_session.setBackgroundRefresh({});
    m_session.setOffline(false);
    qApp->removeEventFilter(this);
}

QString MainWindow::titleFor(const QString& executablePath)
{
    const QDateTime modified = QFileInfo(executablePath).lastModified();
    const QLocale loc;
    return QStringLiteral("VANTOREL | ATUALIZADO EM ")
        + loc.toString(modified.date(), workshop::regionalShortDateFormat(loc)) + QStringLiteral(" - ")
        + loc.toString(modified.time(), workshop::regionalLongTimeFormat(loc));
}

void MainWindow::connectDatabase()
{
    if (m_terminated)
        return;
    if (!data::sysTxtPresent([this](const data::SysTxtResult&) { sysTxtMissing(); }))
        return;
    if (!m_loader) {
        m_loader = new workshop::BoardLoader(m_session.db().settings(), data::sysTxtBeforeConnect(), this);
        connect(m_loader, &workshop::BoardLoader::refreshed, this, &MainWindow::onRefreshed);
        connect(m_loader, &workshop::BoardLoader::refreshFailed, this, &MainWindow::onRefreshFailed);
        connect(m_loader, &workshop::BoardLoader::waitingListFiltered, this, &MainWindow::onWaitingListFiltered);
    }
    requestRefresh(workshop::BoardLoader::IfBusy::Queue);
}

void MainWindow::requestRefresh(workshop::BoardLoader::IfBusy ifBusy)
{
    if (m_terminated)
        return;
    if (!m_loader) {
        connectDatabase();
        return;
    }
    m_loader->refresh(ifBusy);
}

void MainWindow::onRefreshed(const workshop::BoardSnapshot& snap)
{
    if (snap.hasCompany)
        m_session.qryEmpresa().adopt(snap.companyFields, snap.company);
    m_session.qryOS().adopt(snap.lists.boardFields, snap.lists.board);
    m_board->setCounts(snap.counts);
    m_waitingFields = snap.lists.waitingFields;
    // The rows the plate filter hid have no other owner: freed away from
    // the window's thread.
    data::Dataset::releaseRows(std::exchange(m_allWaiting, snap.lists.waiting));
    m_plateMatch = snap.lists.plateMatch;
    m_matchFiltered = snap.plateFiltered;
    m_matchPlate = snap.plate;
    showWaitingList();
    if (m_pendingLocate.isValid()) {
        qryOS().locate(QStringLiteral("numped"), m_pendingLocate.bound());
        m_pendingLocate = {};
    }
    m_session.setOffline(false);
    m_staleBoard->rowsRead(snap.readAt);
    emit boardRefreshed(true);
}

void MainWindow::onRefreshFailed(const QString& message, bool connectionLost)
{
    // No message box: the banner is the report, and the rows stay.
    m_session.setOffline(connectionLost);
    m_staleBoard->refreshFailed(message, connectionLost);
    emit boardRefreshed(false);
}

bool MainWindow::staleMode() const
{
    return m_staleBoard->isStale();
}

QLabel* MainWindow::banner() const
{
    return m_staleBoard->banner();
}

QTimer& MainWindow::reconnectTimer()
{
    return m_staleBoard->retryTimer();
}

void MainWindow::dimLists(bool stale)
{
    // Still readable, plainly not current. Each widget paints its own veil;
    // an opacity effect over the scrolling list left rows of an older paint
    // showing under a new one.
    m_board->setDimmed(stale);
    m_waitingList->setDimmed(stale);
}

void MainWindow::showWaitingList()
{
    const QString plate = m_plate->text();
    const bool filtered = m_loader && m_loader->plateFiltered();
    workshop::Rows rows;
    if (!filtered) {
        rows = m_allWaiting;
    } else if (m_matchFiltered && m_matchPlate == plate) {
        // The server's own test of each plate, read with the refresh.
        for (size_t i = 0; i < m_allWaiting.size(); ++i)
            if (m_plateMatch[i])
                rows.push_back(m_allWaiting[i]);
    } else {
        // While the server is asked, narrow what is loaded: the plate holds
        // the text, letter case aside.
        const int col = static_cast<int>(m_waitingFields.indexOf(QStringLiteral("placa")));
        for (const auto& row : m_allWaiting) {
            const QVariant v = col >= 0 ? row.value(col) : QVariant();
            if (!v.isNull() && v.toString().contains(plate, Qt::CaseInsensitive))
                rows.push_back(row);
        }
    }
    m_session.qryPendentes().adopt(m_waitingFields, std::move(rows));
}

void MainWindow::onWaitingListFiltered(const QString& plate, const QStringList& fields, const workshop::Rows& rows)
{
    if (plate != m_plate->text())
        return;
    m_session.qryPendentes().adopt(fields, rows);
}

bool MainWindow::refusedOffline()
{
    if (!m_session.offline())
        return false;
    ui::messages().warn(QStringLiteral("Sem conexão com o servidor. Esta ação precisa do servidor: "
                                       "tente de novo quando a conexão voltar."),
                        QStringLiteral("Atenção"));
    return true;
}

void MainWindow::terminate()
{
    m_terminated = true;
    m_timer1.stop();
    m_probeTimer.stop();
    close();
    QCoreApplication::exit(0);
}

bool MainWindow::UniConnection1BeforeConnect(data::ConnectionSettings& s)
{
    if (m_terminated)
        return false;
    return data::sysTxtBeforeConnect([this](const data::SysTxtResult& r) {
        applog::error(QStringLiteral("sys.txt não encontrado em ") + r.path);
        sysTxtMissing();
    })(s);
}

void MainWindow::sysTxtMissing()
{
    ui::messages().warn(data::sysTxtMissingText(), QStringLiteral("Atenção"));
    terminate();
}

void MainWindow::Timer1Timer()
{
    if (m_terminated)
        return;
    if (!m_loader) {
        connectDatabase();
        return;
    }
    // A refresh still running is not stacked with another; a minute the
    // probe vouched for has nothing to read.
    m_loader->minuteRefresh();
}

void MainWindow::TimerSondaTimer()
{
    // Not while a screen opened from the board is up: the minute refresh
    // waits for it too.
    if (m_loader && !m_terminated && m_timer1.isActive())
        m_loader->probe();
}

void MainWindow::TimerClockTimer()
{
    m_clock->setTime(workshop::now());
    // The countdown of the visible panels ticks with the clock.
    m_board->update();
}

void MainWindow::LabeledEdit1Change()
{
    m_timer1.stop();
    if (!m_loader) {
        connectDatabase();
        if (!m_loader)
            return;
    }
    // At once from the rows at hand, then the server's answer for the
    // newest text; the value typed is bound, never part of the statement.
    m_loader->setPlateFilter(true, m_plate->text());
    showWaitingList();
    m_loader->filterWaitingList(m_plate->text());
    m_timer1.start();
}

void MainWindow::refreshBoth()
{
    requestRefresh(workshop::BoardLoader::IfBusy::Queue);
}

namespace {

// The board row a picture was clicked on becomes current; its number is read
// at the click, so a refresh while a dialog is open cannot move the action
// onto another service order.
workshop::OrderNumber clickedOrder(data::Dataset& board, int row)
{
    if (!board.isActive() || board.isEmpty())
        return {};
    if (row >= 0 && row < board.recordCount())
        board.setCurrentIndex(row);
    return workshop::OrderNumber::fromValue(board.value(QStringLiteral("numped")));
}

} // namespace

void MainWindow::openProblems(const workshop::OrderNumber& numped, const std::optional<workshop::UserContext>& who)
{
    ProblemsScreen screen(m_session, numped, this);
    screen.setActingUser(who);
    screen.loginStep = loginStep ? loginStep : defaultLoginStep(m_session);
    // Shown at once; its lists come from the server in the background, and
    // a failure is told there, the screen still there to be left.
    screen.startLoad();
    screen.exec();
}

void MainWindow::Image2Click(int row)
{
    const workshop::OrderNumber numped = clickedOrder(qryOS(), row);
    if (!numped.isValid() || refusedOffline())
        return;
    const auto who = (loginStep ? loginStep : defaultLoginStep(m_session))(this, {}).user;
    if (m_terminated || !who || workshop::codeValue(who->CODUSUARIO) == 0)
        return;
    m_timer1.stop();
    openProblems(numped, who);
    m_timer1.start();
}

void MainWindow::Image5Click(int row)
{
    const workshop::OrderNumber numped = clickedOrder(qryOS(), row);
    if (!numped.isValid() || refusedOffline())
        return;
    // The question names the order, so a click on the wrong panel is seen.
    if (!ui::messages().ask(QStringLiteral("Deseja colocar a O.S. %1 como AGUARDANDO APROVAÇÃO?").arg(numped.text()),
                            QStringLiteral("Atenção")))
        return;
    // Asked without a login: its log line names the terminal's last login.
    if (!runSaving(m_session, this, [numped, who = m_session.lastLogin()](data::Database& db) {
            workshop::putOnHold(db, numped, who);
        }))
        return;
    m_timer1.stop();
    refreshBoth();
    m_timer1.start();
    ui::messages().inform(QStringLiteral("Atendimento colocado como AGUARDANDO APROVAÇÃO com sucesso"),
                              QStringLiteral("Atenção"));
}

void MainWindow::Image6Click(int row)
{
    const workshop::OrderNumber pedido = clickedOrder(qryOS(), row);
    if (!pedido.isValid() || refusedOffline())
        return;
    if (!ui::messages().ask(QStringLiteral("Deseja assumir o serviço da O.S. %1?").arg(pedido.text()), QStringLiteral("Atenção")))
        return;
    const auto who = (loginStep ? loginStep : defaultLoginStep(m_session))(this, {}).user;
    // A user refused by the login has ended the program: nothing more runs.
    if (m_terminated || !who || workshop::codeValue(who->CODFUNC) <= 0)
        return;
    if (!runSaving(m_session, this,
                   [who = *who, pedido](data::Database& db) { workshop::takeOverFromBoard(db, who, pedido); }))
        return;
    // The order stays current once the refresh brings it back.
    m_pendingLocate = pedido;
    refreshBoth();
}

void MainWindow::DBGrid1DblClick()
{
    data::Dataset& pend = qryPendentes();
    if (!pend.isActive() || pend.isEmpty() || pend.currentIndex() < 0 || refusedOffline())
        return;
    m_timer1.stop();
    const workshop::OrderNumber numeroOS = workshop::OrderNumber::fromValue(pend.value(QStringLiteral("numped")));
    // Whoever logged in last is not the one acting now: only a login on the
    // take-over screen names the person.
    std::optional<workshop::UserContext> who;
    {
        TakeOverScreen screen(m_session, this);
        screen.loginStep = loginStep ? loginStep : defaultLoginStep(m_session);
        screen.exec();
        who = screen.loggedIn();
    }
    // A user refused by the login has ended the program: nothing more runs.
    if (m_terminated)
        return;
    if (!qryOS().isActive() || !qryOS().locate(QStringLiteral("numped"), numeroOS.bound()))
        m_pendingLocate = numeroOS; // the take-over's refresh is still on its way
    // Left without a login: the problems may be looked at; acting on one
    // asks who is acting.
    if (who && workshop::codeValue(who->CODUSUARIO) == 0)
        who.reset();
    openProblems(numeroOS, who);
    m_timer1.start();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        if (ke->key() == Qt::Key_F5 && w && w->window() == this && QApplication::activeModalWidget() == nullptr) {
            refreshBoth();
            m_timer1.stop();
            m_timer1.start();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
