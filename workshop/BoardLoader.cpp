#include "workshop/BoardLoader.h"

#include "data/AppLog.h"
#include "data/BackgroundQuery.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/ErrorText.h"
#include "data/RowReader.h"
#include "data/Statement.h"
#include "workshop/Clock.h"
#include "workshop/RepairEvents.h"

#include <QDateTime>

namespace workshop {

namespace {

// The counts of the board's orders, on the refresh's connection. They only
// add to the board: a statement the server refuses leaves them out (and is
// logged), while a lost connection fails the refresh as the lists' would.
QHash<qint64, OrderCounts> readCountsOrNone(data::Database& db, const BoardSplit& lists, RepairLogFollower& follower)
{
    const int column = static_cast<int>(lists.boardFields.indexOf(QStringLiteral("numped")));
    if (column < 0)
        return {};
    QList<qint64> orders;
    orders.reserve(static_cast<qsizetype>(lists.board.size()));
    for (const auto& row : lists.board) {
        bool isNumber = false;
        const qint64 n = row.at(column).toLongLong(&isNumber);
        if (isNumber)
            orders << n;
    }
    try {
        return readBoardCounts(db, orders, &follower);
    } catch (const data::DbError& e) {
        if (e.connectionLost() || !db.isOpen())
            throw;
        // Once per different failure, not once a minute.
        static thread_local QString lastLogged;
        if (e.message() != lastLogged) {
            lastLogged = e.message();
            applog::note(QStringLiteral("contagens do quadro não lidas: ") + e.message());
        }
        return {};
    }
}

} // namespace

BoardLoader::BoardLoader(const data::ConnectionSettings& settings, BeforeConnect beforeConnect, QObject* parent)
    : QObject(parent)
    , m_follower(std::make_shared<RepairLogFollower>())
    , m_refreshQuery(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("board-refresh"), settings,
                                                             beforeConnect, ReadTimeout))
    , m_plateQuery(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("board-plate"), settings,
                                                           beforeConnect, ReadTimeout))
{
}

BoardLoader::~BoardLoader()
{
    stop();
}

bool BoardLoader::stop(int waitMs)
{
    if (m_stopped)
        return true;
    m_stopped = true;
    // Both interrupted at once, then one bound for the two.
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + waitMs;
    m_refreshQuery->beginStop();
    m_plateQuery->beginStop();
    const bool refresh = m_refreshQuery->finishStop(deadline);
    const bool plate = m_plateQuery->finishStop(deadline);
    m_refreshing = false;
    m_filtering = false;
    return refresh && plate;
}

void BoardLoader::setPlateFilter(bool filtered, const QString& plate)
{
    m_plateFiltered = filtered;
    m_plate = plate;
}

bool BoardLoader::refresh(IfBusy ifBusy)
{
    if (m_stopped)
        return false;
    if (m_refreshing) {
        if (ifBusy == IfBusy::Skip)
            return false;
        m_queued = true;
        return true;
    }
    startRefresh();
    return true;
}

void BoardLoader::startRefresh()
{
    m_refreshing = true;
    m_queued = false;
    const bool filtered = m_plateFiltered;
    const QString plate = m_plate;
    m_refreshQuery->start([this, follower = m_follower, filtered, plate](data::BackgroundQuery::Run& run) {
        BoardSnapshot snap;
        try {
            if (run.connect()) {
                // A new session may be on another server (the before-connect
                // step runs at every connection): the log is followed from
                // scratch, and the company row read again.
                *follower = RepairLogFollower();
                data::Statement company(run.db(), companySql());
                run.exec(company);
                data::RowReader::readAll(company, snap.companyFields, snap.company);
                snap.hasCompany = true;
            }
            data::Statement st = boardAndWaitingStatement(run.db(), filtered, plate);
            run.exec(st);
            snap.lists = readBoardAndWaiting(st);
            snap.counts = readCountsOrNone(run.db(), snap.lists, *follower);
            snap.plateFiltered = filtered;
            snap.plate = plate;
            snap.readAt = now();
        } catch (const data::DbError& e) {
            // Whatever left the connection closed (no server, no answer, no
            // sys.txt) counts as no connection.
            const bool lost = e.connectionLost() || !run.db().isOpen();
            // The banner says it in Portuguese (see data::forPerson).
            run.deliver([this, message = data::forPerson(e), lost] { onRefreshFailed(message, lost); });
            return;
        }
        run.deliver([this, snap = std::move(snap)]() mutable { onRefreshed(std::move(snap)); });
    });
}

void BoardLoader::onRefreshed(BoardSnapshot snapshot)
{
    m_refreshing = false;
    ++m_completed;
    emit refreshed(snapshot);
    if (m_queued)
        startRefresh();
}

void BoardLoader::onRefreshFailed(const QString& message, bool lost)
{
    m_refreshing = false;
    ++m_completed;
    emit refreshFailed(message, lost);
    // A queued request is not turned into a string of failures: the caller's
    // retry decides when to try again.
    m_queued = false;
}

void BoardLoader::filterWaitingList(const QString& plate)
{
    if (m_stopped)
        return;
    setPlateFilter(true, plate);
    m_filtering = true;
    // The statement the refresh runs, without the board's rows: only the
    // waiting list is used here.
    m_plateQuery->start([this, plate](data::BackgroundQuery::Run& run) {
        try {
            data::Statement st = boardAndWaitingStatement(run.db(), true, plate, BoardLists::WaitingOnly);
            run.exec(st);
            const BoardSplit lists = readBoardAndWaiting(st);
            run.deliver([this, plate, fields = lists.waitingFields, rows = waitingShown(lists, true)] {
                onFiltered(plate, fields, rows);
            });
        } catch (const data::DbError& e) {
            run.deliver([this, plate, message = e.message()] { onFilterFailed(plate, message); });
        }
    });
}

void BoardLoader::onFiltered(const QString& plate, const QStringList& fields, const Rows& rows)
{
    m_filtering = false;
    emit waitingListFiltered(plate, fields, rows);
}

void BoardLoader::onFilterFailed(const QString& plate, const QString& message)
{
    m_filtering = false;
    emit waitingListFilterFailed(plate, message);
}

} // namespace workshop
