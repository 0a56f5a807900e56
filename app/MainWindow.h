#pragma once

#include "screens/LoginDialog.h"
#include "workshop/board/BoardLoader.h"
#include "workshop/board/Session.h"
#include "workshop/Identifiers.h"

#include <QMainWindow>
#include <QDateTime>
#include <QTimer>

class QLineEdit;
class QLabel;

namespace ui {
class AnalogClock;
class BoardGrid;
class DataGrid;
class StaleBoard;
}

// The main window: the board of service orders with a technician, the
// waiting list of those without one, the plate filter, the clock and the
// minute refresh. Owns the one connection and the shared datasets.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(workshop::Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    workshop::Session& session() { return m_session; }
    data::Dataset& qryOS() { return m_session.qryOS(); }
    data::Dataset& qryPendentes() { return m_session.qryPendentes(); }

    // Checks sys.txt (missing: the warning, then the program ends) and starts
    // the first background refresh, which connects. The window never waits
    // for it; a server that cannot be reached shows the no-connection banner.
    void connectDatabase();

    // True once the program has been told to end (sys.txt missing, or a
    // refused login).
    bool terminated() const { return m_terminated; }
    void terminate();

    QTimer& refreshTimer() { return m_timer1; }
    // Asks the server every few seconds whether the board changed.
    QTimer& probeTimer() { return m_probeTimer; }
    QTimer& clockTimer() { return m_timerClock; }
    ui::BoardGrid* board() const { return m_board; }
    ui::DataGrid* waitingList() const { return m_waitingList; }
    QLineEdit* plateFilter() const { return m_plate; }

    // Handlers.
    void Timer1Timer();
    void TimerSondaTimer();
    void TimerClockTimer();
    void LabeledEdit1Change();
    void refreshBoth(); // asks for a background refresh of both lists
    void Image2Click(int row);
    void Image5Click(int row);
    void Image6Click(int row);
    void DBGrid1DblClick();

    // Shows the login dialog over the given parent; the actions judge the
    // outcome by the user context. Replaceable (tests); the take-over screen
    // opened from the waiting list uses the same step.
    LoginStep loginStep;

    // The window's title from the executable's modification time.
    static QString titleFor(const QString& executablePath);

    // The background refresh (made by connectDatabase()).
    workshop::BoardLoader* loader() const { return m_loader; }
    // The lists show the last rows read, under the no-connection banner
    // (see ui::StaleBoard).
    ui::StaleBoard* staleBoard() const { return m_staleBoard; }
    bool staleMode() const;
    QLabel* banner() const;
    QTimer& reconnectTimer();

signals:
    // A background refresh ended and its outcome is on screen.
    void boardRefreshed(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildBoardSide(QWidget* central);
    QWidget* buildListSide(QWidget* central);
    QWidget* buildClockAndPlate(QWidget* right);
    ui::DataGrid* buildWaitingList(QWidget* right);
    void setUpTimers();
    void connectControls();
    void connectSession();

    bool UniConnection1BeforeConnect(data::ConnectionSettings& s);
    // sys.txt is in neither place: the person is told, and the program ends.
    void sysTxtMissing();
    // The problems screen for one service order, shown modally and destroyed;
    // `who`: the person who logged in for this action, or nobody (see
    // ProblemsScreen).
    void openProblems(const workshop::OrderNumber& numped, const std::optional<workshop::UserContext>& who);
    // True (after saying so) when the board is without the server.
    bool refusedOffline();
    void requestRefresh(workshop::BoardLoader::IfBusy ifBusy);
    void onRefreshed(const workshop::BoardSnapshot& snapshot);
    void onRefreshFailed(const QString& message, bool connectionLost);
    void onWaitingListFiltered(const QString& plate, const QStringList& fields, const workshop::Rows& rows);
    // Dimmed panels and rows while the board is stale.
    void dimLists(bool stale);
    // The waiting list for the plate filter from the rows of the last refresh.
    void showWaitingList();

    workshop::Session& m_session;
    QTimer m_timer1;
    QTimer m_probeTimer;
    QTimer m_timerClock;
    ui::AnalogClock* m_clock = nullptr;
    ui::BoardGrid* m_board = nullptr;
    ui::DataGrid* m_waitingList = nullptr;
    QLineEdit* m_plate = nullptr;
    ui::StaleBoard* m_staleBoard = nullptr;
    workshop::BoardLoader* m_loader = nullptr;
    // Every waiting row of the last refresh, and the server's plate test of
    // each for the text it was read with.
    QStringList m_waitingFields;
    workshop::Rows m_allWaiting;
    std::vector<bool> m_plateMatch;
    bool m_matchFiltered = false;
    QString m_matchPlate;
    workshop::OrderNumber m_pendingLocate;
    bool m_terminated = false;
};
