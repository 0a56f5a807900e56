#pragma once

#include "screens/LoginDialog.h"
#include "workshop/Session.h"

#include <QMainWindow>
#include <QTimer>

class QLineEdit;
class QLabel;

namespace ui {
class AnalogClock;
class BoardGrid;
class DataGrid;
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

    // Connects (the before-connect step reads sys.txt). Errors go to the
    // default error report; the window still opens, empty.
    void connectDatabase();

    // True once the program has been told to end (sys.txt missing, or a
    // refused login).
    bool terminated() const { return m_terminated; }
    void terminate();

    QTimer& refreshTimer() { return m_timer1; }
    QTimer& clockTimer() { return m_timerClock; }
    ui::BoardGrid* board() const { return m_board; }
    ui::DataGrid* waitingList() const { return m_waitingList; }
    QLineEdit* plateFilter() const { return m_plate; }

    // Handlers.
    void Timer1Timer();
    void TimerClockTimer();
    void LabeledEdit1Change();
    void refreshBoth(); // board, then waiting list; errors reported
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool UniConnection1BeforeConnect(data::ConnectionSettings& s);
    void UniConnection1AfterConnect();
    // Runs a step; a DbError goes to the default error report. True on success.
    template <typename F> bool guarded(F&& step);
    // The problems screen for one service order, shown modally and destroyed.
    void openProblems(const QString& numped);

    workshop::Session& m_session;
    QTimer m_timer1;
    QTimer m_timerClock;
    ui::AnalogClock* m_clock = nullptr;
    ui::BoardGrid* m_board = nullptr;
    ui::DataGrid* m_waitingList = nullptr;
    QLineEdit* m_plate = nullptr;
    bool m_terminated = false;
    bool m_reporting = false;
};
