#pragma once

#include "data/background/ActionWorker.h"
#include "data/connection/Database.h"
#include "data/rows/Dataset.h"
#include "workshop/login/UserContext.h"

#include <QObject>
#include <functional>

namespace workshop {

// The main window's connection and datasets, shared by every screen: the
// board (qryOS), the waiting list (qryPendentes), the company row and the
// login's lookup. Holds no widget, so the rules can run without a window.
class Session : public QObject
{
    Q_OBJECT
public:
    explicit Session(const QString& connectionName = QStringLiteral("vantorel"), QObject* parent = nullptr);

    data::Database& db() { return m_db; }
    // Where the screens' actions run: a thread and connection of their own,
    // with the same settings as db() (see data::ActionWorker).
    data::ActionWorker& actions() { return m_actions; }
    data::Dataset& qryOS() { return m_qryOS; }
    data::Dataset& qryPendentes() { return m_qryPendentes; }
    data::Dataset& qryEmpresa() { return m_qryEmpresa; }
    data::Dataset& QueryLogin() { return m_queryLogin; }

    // After every successful connection: the company row, then the board
    // and the waiting list (loadLists).
    void afterConnect();
    // Reads the board and the waiting list with the statement the window's
    // background refresh runs, for the plate filter in force.
    void loadLists();

    // Rebuilds the waiting list for the typed plate (found literally); the
    // plate filter is in force from then on.
    void rebuildWaitingList(const QString& plate);

    // The board, then the waiting list, each run again. When the window has
    // installed its background refresh, this only asks for one and returns.
    void refreshBoth();
    void setBackgroundRefresh(std::function<void()> refresh) { m_backgroundRefresh = std::move(refresh); }

    // The board's background refresh found the server unreachable; the
    // actions that need it are refused until it is back.
    bool offline() const { return m_offline; }
    void setOffline(bool offline) { m_offline = offline; }

    // The terminal's last successful login, as the login check stored it.
    // Never the person an action writes for (each action is given its own,
    // from the login made for it): read by the screens' captions, by the
    // on-hold picture's log line (it asks for no login), and by the next
    // login, which keeps what it does not read itself (the box's names for a
    // user without a box, whatever a failed read left). Empty at start.
    const UserContext& lastLogin() const { return m_lastLogin; }
    void setLastLogin(const UserContext& who) { m_lastLogin = who; }

    // Asks the main window to end the program (a refused login).
    void requestTerminate() { emit terminateRequested(); }
    // Asks the main window to rebuild the waiting list with its plate filter.
    void requestWaitingListRebuild() { emit waitingListRebuildRequested(); }

signals:
    void terminateRequested();
    void waitingListRebuildRequested();

private:
    data::Database m_db;
    data::ActionWorker m_actions;
    data::Dataset m_qryOS;
    data::Dataset m_qryPendentes;
    data::Dataset m_qryEmpresa;
    data::Dataset m_queryLogin;
    std::function<void()> m_backgroundRefresh;
    bool m_offline = false;
    bool m_plateFiltered = false;
    QString m_plate;
    UserContext m_lastLogin;
};

} // namespace workshop
