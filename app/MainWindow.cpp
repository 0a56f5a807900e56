#include "app/MainWindow.h"

#include "data/AppLog.h"
#include "data/DbError.h"
#include "screens/TakeOverScreen.h"
#include "screens/ProblemsScreen.h"
#include "widgets/UpperCaseValidator.h"
#include "widgets/AnalogClock.h"
#include "widgets/BoardGrid.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/WaitingListDelegate.h"
#include "workshop/BoardActions.h"
#include "workshop/Clock.h"
#include "workshop/TextHelpers.h"
#include "workshop/UserContext.h"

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


MainWindow::MainWindow(workshop::Session& session, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frmVantorel"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(1028, 572);

    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_board = new ui::BoardGrid(&m_session.qryOS(), central);
    outer->addWidget(m_board, 1);

    auto* right = new QWidget(central);
    // Narrow enough to leave two board panels their full content on a
    // 1024-pixel-wide screen.
    right->setFixedWidth(284);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);

    auto* top = new QWidget(right);
    top->setFixedHeight(228);
    auto* topLayout = new QVBoxLayout(top);
    m_clock = new ui::AnalogClock(top);
    m_clock->setObjectName(QStringLiteral("cxClock1"));
    topLayout->addWidget(m_clock, 0, Qt::AlignHCenter);
    auto* plateLabel = new QLabel(QStringLiteral("PLACA"), top);
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPixelSize(11);
    bold.setBold(true);
    plateLabel->setFont(bold);
    topLayout->addWidget(plateLabel, 0, Qt::AlignHCenter);
    m_plate = new QLineEdit(top);
    m_plate->setObjectName(QStringLiteral("LabeledEdit1"));
    m_plate->setFixedSize(121, 28);
    m_plate->setAlignment(Qt::AlignCenter);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(17);
    courier.setBold(true);
    m_plate->setFont(courier);
    m_plate->setValidator(new ui::UpperCaseValidator(m_plate));
    topLayout->addWidget(m_plate, 0, Qt::AlignHCenter);
    rightLayout->addWidget(top);

    auto* title = new QLabel(QStringLiteral("LISTA DE VEÍCULOS"), right);
    title->setFixedHeight(22);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(bold);
    title->setAutoFillBackground(true);
    title->setStyleSheet(QStringLiteral("background-color: navy; color: white;"));
    rightLayout->addWidget(title);

    m_waitingList = new ui::DataGrid(&m_session.qryPendentes(),
                                      {{QStringLiteral("osgarantia"), QStringLiteral("GARANTIA"), 58},
                                       {QStringLiteral("placa"), QStringLiteral("PLACA"), 73},
                                       {QStringLiteral("cliente"), QStringLiteral("CLIENTE"), 202}},
                                      right);
    m_waitingList->setObjectName(QStringLiteral("DBGrid1"));
    // The client's column takes what is left of the list's width, so the
    // list never scrolls sideways and no title is pushed out of view.
    m_waitingList->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_waitingList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_waitingList->setItemDelegate(new ui::WaitingListDelegate(m_waitingList));
    rightLayout->addWidget(m_waitingList, 1);
    outer->addWidget(right);
    setCentralWidget(central);

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(60000);
    m_timer1.setTimerType(Qt::PreciseTimer);
    connect(&m_timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
    m_timerClock.setObjectName(QStringLiteral("TimerClock"));
    m_timerClock.setInterval(1000);
    connect(&m_timerClock, &QTimer::timeout, this, &MainWindow::TimerClockTimer);

    connect(m_plate, &QLineEdit::textChanged, this, &MainWindow::LabeledEdit1Change);
    connect(m_board, &ui::BoardGrid::actionClicked, this, [this](int row, ui::BoardGrid::Action a) {
        switch (a) {
        case ui::BoardGrid::Action::Problems: Image2Click(row); break;
        case ui::BoardGrid::Action::OnHold: Image5Click(row); break;
        case ui::BoardGrid::Action::TakeOver: Image6Click(row); break;
        }
    });
    connect(m_waitingList, &ui::DataGrid::activatedRow, this, [this](int) { DBGrid1DblClick(); });

    m_session.db().setBeforeConnect([this](data::ConnectionSettings& s) { return UniConnection1BeforeConnect(s); });
    connect(&m_session.db(), &data::Database::connected, this, &MainWindow::UniConnection1AfterConnect);

    connect(&m_session, &workshop::Session::terminateRequested, this, &MainWindow::terminate);
    connect(&m_session, &workshop::Session::waitingListRebuildRequested, this, &MainWindow::LabeledEdit1Change);

    // The window sees F5 whichever control has the focus.
    qApp->installEventFilter(this);

    setWindowTitle(titleFor(QCoreApplication::applicationFilePath()));
    m_timer1.start();
    m_timerClock.start();
    TimerClockTimer();
}

MainWindow::~MainWindow()
{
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

template <typename F> bool MainWindow::guarded(F&& step)
{
    try {
        step();
        return true;
    } catch (const data::DbError& e) {
        // While one report is on screen, further failures of the minute
        // refresh are not stacked on top of it.
        if (!m_reporting && !m_terminated) {
            m_reporting = true;
            ui::reportError(e.message());
            m_reporting = false;
        }
        return false;
    }
}

void MainWindow::connectDatabase()
{
    guarded([this] { m_session.db().open(); });
}

void MainWindow::terminate()
{
    m_terminated = true;
    m_timer1.stop();
    close();
    QCoreApplication::exit(0);
}

bool MainWindow::UniConnection1BeforeConnect(data::ConnectionSettings& s)
{
    if (m_terminated)
        return false;
    const data::SysTxtResult r = data::readSysTxt(QCoreApplication::applicationDirPath());
    if (r.status == data::SysTxtStatus::Missing) {
        applog::error(QStringLiteral("sys.txt não encontrado em ") + r.path);
        ui::messages().warn(QStringLiteral("Arquivo sys.txt não encontrato. Por favor, entre em contato com o suporte"),
                            QStringLiteral("Atenção"));
        terminate();
        return false;
    }
    if (r.status == data::SysTxtStatus::Unreadable)
        throw data::DbError(r.path + QStringLiteral(": ") + r.error);
    s.host = r.host;
    return true;
}

void MainWindow::UniConnection1AfterConnect()
{
    guarded([this] { m_session.afterConnect(); });
}

void MainWindow::Timer1Timer()
{
    if (m_reporting)
        return;
    guarded([this] { m_session.minuteRefresh(); });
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
    // A failed rebuild leaves the list closed and the minute refresh paused
    // until the next change of the text rebuilds it.
    if (guarded([this] { m_session.rebuildWaitingList(m_plate->text()); }))
        m_timer1.start();
}

void MainWindow::refreshBoth()
{
    guarded([this] { m_session.refreshBoth(); });
}

namespace {

// The board row a picture was clicked on becomes current; its number is read
// at the click, so a refresh while a dialog is open cannot move the action
// onto another service order.
QString clickedOrder(data::Dataset& board, int row)
{
    if (!board.isActive() || board.isEmpty())
        return {};
    if (row >= 0 && row < board.recordCount())
        board.setCurrentIndex(row);
    return board.asString(QStringLiteral("numped"));
}

} // namespace

void MainWindow::openProblems(const QString& numped)
{
    ProblemsScreen screen(m_session, numped, this);
    if (screen.load())
        screen.exec();
}

void MainWindow::Image2Click(int row)
{
    const QString numped = clickedOrder(qryOS(), row);
    if (numped.isEmpty())
        return;
    workshop::userContext().CODUSUARIO = QStringLiteral("0");
    (loginStep ? loginStep : defaultLoginStep(m_session))(this, QString());
    if (m_terminated || workshop::codeValue(workshop::userContext().CODUSUARIO) == 0)
        return;
    m_timer1.stop();
    openProblems(numped);
    m_timer1.start();
}

void MainWindow::Image5Click(int row)
{
    const QString numped = clickedOrder(qryOS(), row);
    if (numped.isEmpty())
        return;
    if (!ui::messages().ask(QStringLiteral("Deseja colocar atendimento como AGUARDANDO APROVAÇÃO?"),
                            QStringLiteral("Atenção")))
        return;
    if (!guarded([&] { workshop::putOnHold(m_session.db(), numped); }))
        return;
    m_timer1.stop();
    const bool refreshed = guarded([this] { m_session.refreshBoth(); });
    m_timer1.start();
    if (refreshed)
        ui::messages().inform(QStringLiteral("Atendimento colocado como AGUARDANDO APROVAÇÃO com sucesso"),
                              QStringLiteral("Atenção"));
}

void MainWindow::Image6Click(int row)
{
    const QString pedido = clickedOrder(qryOS(), row);
    if (pedido.isEmpty())
        return;
    if (!ui::messages().ask(QStringLiteral("Deseja assumir o serviço?"), QStringLiteral("Atenção")))
        return;
    workshop::UserContext& ctx = workshop::userContext();
    ctx.CODFUNC = QStringLiteral("0");
    ctx.CODUSUARIO = QStringLiteral("0");
    (loginStep ? loginStep : defaultLoginStep(m_session))(this, QString());
    // A user refused by the login has ended the program: nothing more runs.
    if (m_terminated || workshop::codeValue(ctx.CODFUNC) <= 0)
        return;
    if (!guarded([&] { workshop::takeOverFromBoard(m_session.db(), ctx.CODFUNC, pedido); }))
        return;
    if (guarded([this] { m_session.refreshBoth(); }))
        qryOS().locate(QStringLiteral("numped"), pedido);
}

void MainWindow::DBGrid1DblClick()
{
    data::Dataset& pend = qryPendentes();
    if (!pend.isActive() || pend.isEmpty() || pend.currentIndex() < 0)
        return;
    m_timer1.stop();
    const QString numeroOS = pend.asString(QStringLiteral("numped"));
    {
        TakeOverScreen screen(m_session, this);
        screen.loginStep = loginStep ? loginStep : defaultLoginStep(m_session);
        screen.exec();
    }
    if (qryOS().isActive())
        qryOS().locate(QStringLiteral("numped"), numeroOS);
    openProblems(numeroOS);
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
