/*
 * Holds one named connection and the queries the screens read from it: board, waiting list and
 * company row. The constructor gives each its statement, and afterConnect opens them. The waiting
 * list can be rebuilt with a plate filter, and refreshBoth hands over to a background refresh when
 * one is set.
 */
#include "workshop/Session.h"

#include "workshop/BoardQueries.h"
#include "workshop/Clock.h"
#include "workshop/TextHelpers.h"

namespace workshop {

Session::Session(const QString& connectionName, QObject* parent)
    : QObject(parent)
    , m_db(connectionName)
    , m_qryOS(m_db)
    , m_qryPendentes(m_db)
    , m_qryEmpresa(m_db)
    , m_queryLogin(m_db)
{
    m_db.setLocalClock([] { return now(); });
    m_qryOS.setSql(boardSql());
    m_qryOS.setKeyField(QStringLiteral("numped"));
    m_qryPendentes.setSql(waitingListInitialSql());
    m_qryPendentes.setKeyField(QStringLiteral("numped"));
    m_qryEmpresa.setSql(companySql());
    m_queryLogin.setSql(companySql());
}

void Session::afterConnect()
{
    m_qryEmpresa.open();
    m_qryOS.open();
    m_qryPendentes.open();
}

void Session::rebuildWaitingList(const QString& plate)
{
    // The query is closed before its statement changes, and its parameters are cleared so that
    // none bound for the earlier statement remains.
    m_qryPendentes.close();
    m_qryPendentes.setSql(waitingListFilteredSql());
    m_qryPendentes.clearParams();
    m_qryPendentes.setParam(QStringLiteral("placa"), likeContainsPattern(plate));
    m_qryPendentes.open();
}

void Session::refreshBoth()
{
    if (m_backgroundRefresh) {
        m_backgroundRefresh();
        return;
    }
    m_qryOS.refresh();
    m_qryPendentes.refresh();
}

} // namespace workshop
