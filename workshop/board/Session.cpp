/*
 * Holds the window's connection, the action worker and its datasets, and loads the board and the
 * waiting list together. The constructor ties the datasets to the connection, gives the board and
 * waiting datasets their key field and the company and login datasets their statement.
 * afterConnect opens the company row, then loads both lists from one statement, split and adopted
 * into qryOS and qryPendentes. The plate filter, once used, stays in force for every later load.
 */
#include "workshop/board/Session.h"

#include "workshop/board/BoardQueries.h"
#include "workshop/Clock.h"
#include "workshop/TextHelpers.h"

namespace workshop {

Session::Session(const QString& connectionName, QObject* parent)
    : QObject(parent)
    , m_db(connectionName)
    , m_actions(connectionName + QStringLiteral("_acoes"))
    , m_qryOS(m_db)
    , m_qryPendentes(m_db)
    , m_qryEmpresa(m_db)
    , m_queryLogin(m_db)
{
    // The connection takes its local time from the program's clock, now().
    m_db.setLocalClock([] { return now(); });
    // Both lists come from one statement (loadLists), never from their own.
    m_qryOS.setKeyField(QStringLiteral("numped"));
    m_qryPendentes.setKeyField(QStringLiteral("numped"));
    m_qryEmpresa.setSql(companySql());
    // The login lookup runs the same company statement.
    m_queryLogin.setSql(companySql());
}

void Session::afterConnect()
{
    m_qryEmpresa.open();
    loadLists();
}

void Session::loadLists()
{
    BoardSplit lists = loadBoardAndWaiting(m_db, m_plateFiltered, m_plate);
    // Taken before the moves below, which empty lists' board and waiting members.
    Rows waiting = waitingShown(lists, m_plateFiltered);
    m_qryOS.adopt(std::move(lists.boardFields), std::move(lists.board));
    m_qryPendentes.adopt(std::move(lists.waitingFields), std::move(waiting));
}

void Session::rebuildWaitingList(const QString& plate)
{
    // Stored so that later loadLists calls keep the same filter.
    m_plateFiltered = true;
    m_plate = plate;
    // Only the waiting list is rebuilt: the board's rows are left out.
    const BoardSplit lists = loadBoardAndWaiting(m_db, true, plate, BoardLists::WaitingOnly);
    m_qryPendentes.adopt(lists.waitingFields, waitingShown(lists, true));
}

void Session::refreshBoth()
{
    // With a background refresh installed nothing is read here; the refresh reloads the lists.
    if (m_backgroundRefresh) {
        m_backgroundRefresh();
        return;
    }
    loadLists();
}

} // namespace workshop
