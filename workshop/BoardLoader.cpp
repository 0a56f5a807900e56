#include "workshop/BoardLoader.h"

#include "data/AppLog.h"
#include "data/BackgroundThread.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/Statement.h"
#include "workshop/Clock.h"
#include "workshop/RepairEvents.h"
#include "workshop/TextHelpers.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSqlRecord>

#include <atomic>

namespace workshop {

namespace {

std::atomic<int> g_connections{0};

QString connectionName(const char* role)
{
    return QStringLiteral("vantorel_board_%1_%2").arg(QLatin1String(role)).arg(++g_connections);
}

// The server's answer to a statement cut short by KILL QUERY.
// The counts of the board's orders, on the refresh's connection. They only
// add to the board: a statement the server refuses leaves them out (and is
// logged), while a lost connection fails the refresh as the lists' would.
QHash<qint64, OrderCounts> readCountsOrNone(data::Database& db, const BoardSplit& lists, RepairLogFollower& follower)
{
    const int column = lists.boardFields.indexOf(QStringLiteral("numped"));
    if (column < 0)
        return {};
    QList<qint64> orders;
    orders.reserve(lists.board.size());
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

bool isInterrupted(const data::DbError& e)
{
    return e.nativeCode().trimmed() == QLatin1String("1317");
}

// Every row of a statement that has run.
void readAll(data::Statement& st, QStringList& fields, Rows& rows)
{
    QSqlQuery& q = st.query();
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    fields.clear();
    for (int i = 0; i < n; ++i)
        fields << rec.fieldName(i);
    rows.clear();
    if (q.size() > 0)
        rows.reserve(static_cast<size_t>(q.size()));
    while (q.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q.value(i);
        rows.push_back(std::move(row));
    }
}

// Posts a result to the loader on its own thread, unless it is gone.
template <typename F> void deliver(const QPointer<BoardLoader>& loader, F&& f)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [loader, f = std::forward<F>(f)]() mutable {
            if (loader)
                f(loader.data());
        },
        Qt::QueuedConnection);
}

std::unique_ptr<data::Database> makeConnection(const char* role, const data::ConnectionSettings& settings,
                                               const BoardLoader::BeforeConnect& beforeConnect)
{
    auto db = std::make_unique<data::Database>(connectionName(role));
    db->setSettings(settings);
    db->setReadTimeout(BoardLoader::ReadTimeout);
    if (beforeConnect)
        db->setBeforeConnect(beforeConnect);
    return db;
}

} // namespace

// What the refresh thread holds; touched only on that thread.
struct BoardLoader::RefreshState
{
    std::unique_ptr<data::Database> db;
    RepairLogFollower follower;
};

// The plate filter's connection, and what the kill thread reads of it.
struct BoardLoader::FilterState
{
    std::unique_ptr<data::Database> db;     // filter thread only
    std::unique_ptr<data::Database> killDb; // kill thread only
    std::atomic<quint64> latest{0};          // newest generation asked for
    std::atomic<quint64> running{0};         // generation running at the server, 0 when none
    std::atomic<qint64> connectionId{0};     // the filter connection's id at the server
    QMutex nodeLock;
    QString node; // the filter connection's node: an id means something only there

    QString filterNode()
    {
        QMutexLocker lock(&nodeLock);
        return node;
    }
};

BoardLoader::BoardLoader(const data::ConnectionSettings& settings, BeforeConnect beforeConnect, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_beforeConnect(std::move(beforeConnect))
    , m_refreshState(std::make_shared<RefreshState>())
    , m_filterState(std::make_shared<FilterState>())
    , m_refreshThread(std::make_unique<data::BackgroundThread>(QStringLiteral("board-refresh")))
    , m_filterThread(std::make_unique<data::BackgroundThread>(QStringLiteral("board-plate")))
    , m_killThread(std::make_unique<data::BackgroundThread>(QStringLiteral("board-plate-kill")))
{
    m_refreshThread->setLastJob([state = m_refreshState] { state->db.reset(); });
    m_filterThread->setLastJob([state = m_filterState] { state->db.reset(); });
    m_killThread->setLastJob([state = m_filterState] { state->killDb.reset(); });
}

BoardLoader::~BoardLoader()
{
    // Whatever the plate connection still runs is stale now.
    m_filterState->latest.store(++m_filterGeneration);
    if (m_filtering) {
        m_killThread->post([state = m_filterState] {
            const qint64 id = state->connectionId.load();
            if (id == 0 || state->running.load() == 0 || !state->killDb)
                return;
            try {
                state->killDb->setOnlyNode(state->filterNode());
                data::Statement(*state->killDb, QStringLiteral("KILL QUERY :id")).bind(QStringLiteral("id"), id).exec();
            } catch (const data::DbError&) {
            }
        });
    }
}

void BoardLoader::setPlateFilter(bool filtered, const QString& plate)
{
    m_plateFiltered = filtered;
    m_plate = plate;
}

bool BoardLoader::refresh(IfBusy ifBusy)
{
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
    QPointer<BoardLoader> self(this);
    m_refreshThread->post([self, state = m_refreshState, settings = m_settings, before = m_beforeConnect, filtered,
                           plate] {
        BoardSnapshot snap;
        try {
            if (!state->db)
                state->db = makeConnection("refresh", settings, before);
            data::Database& db = *state->db;
            const bool fresh = !db.isOpen();
            db.ensureOpen();
            if (fresh) {
                // A new session may be on another server (sys.txt is read at
                // every connection): the log is followed from scratch.
                state->follower = RepairLogFollower();
                data::Statement company(db, companySql());
                company.exec();
                readAll(company, snap.companyFields, snap.company);
                snap.hasCompany = true;
            }
            data::Statement st(db, boardAndWaitingSql());
            st.bind(QStringLiteral("placa"), likeContainsPattern(filtered ? plate : QString()));
            st.exec();
            QStringList fields;
            Rows rows;
            readAll(st, fields, rows);
            snap.lists = splitBoardAndWaiting(fields, std::move(rows));
            snap.counts = readCountsOrNone(db, snap.lists, state->follower);
            snap.plateFiltered = filtered;
            snap.plate = plate;
            snap.readAt = now();
        } catch (const data::DbError& e) {
            // Whatever left the connection closed (no server, no answer, no
            // sys.txt) counts as no connection.
            const bool lost = e.connectionLost() || !state->db || !state->db->isOpen();
            deliver(self, [message = e.message(), lost](BoardLoader* l) { l->onRefreshFailed(message, lost); });
            return;
        }
        deliver(self, [snap = std::move(snap)](BoardLoader* l) mutable { l->onRefreshed(std::move(snap)); });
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
    setPlateFilter(true, plate);
    const quint64 gen = ++m_filterGeneration;
    m_filterState->latest.store(gen);
    if (m_filtering) {
        // The older query is of no use any more: stop it at the server, so
        // the plate connection is free for this one at once.
        m_killThread->post([state = m_filterState, settings = m_settings, before = m_beforeConnect, gen] {
            const qint64 id = state->connectionId.load();
            const quint64 running = state->running.load();
            if (id == 0 || running == 0 || running >= gen)
                return;
            try {
                if (!state->killDb)
                    state->killDb = makeConnection("kill", settings, before);
                state->killDb->setOnlyNode(state->filterNode());
                data::Statement(*state->killDb, QStringLiteral("KILL QUERY :id")).bind(QStringLiteral("id"), id).exec();
            } catch (const data::DbError&) {
                // It ended on its own, or the server is gone: nothing to stop.
            }
        });
    }
    m_filtering = true;
    QPointer<BoardLoader> self(this);
    m_filterThread->post([self, state = m_filterState, settings = m_settings, before = m_beforeConnect, gen, plate] {
        auto stale = [&] { return state->latest.load() != gen; };
        // A newer keystroke is already queued behind this one.
        if (stale())
            return;
        for (int attempt = 0;; ++attempt) {
            try {
                if (!state->db)
                    state->db = makeConnection("plate", settings, before);
                data::Database& db = *state->db;
                if (!db.isOpen() || state->connectionId.load() == 0) {
                    state->connectionId.store(0);
                    db.ensureOpen();
                    data::Statement id(db, QStringLiteral("select connection_id()"));
                    id.exec();
                    if (id.next()) {
                        QMutexLocker lock(&state->nodeLock);
                        state->node = db.nodeInUse();
                        state->connectionId.store(id.value(0).toLongLong());
                    }
                }
                data::Statement st(db, waitingListFilteredSql());
                st.bind(QStringLiteral("placa"), likeContainsPattern(plate));
                state->running.store(gen);
                try {
                    st.exec();
                } catch (...) {
                    state->running.store(0);
                    throw;
                }
                state->running.store(0);
                if (stale())
                    return;
                QStringList fields;
                Rows rows;
                readAll(st, fields, rows);
                if (stale())
                    return;
                deliver(self, [gen, plate, fields = std::move(fields), rows = std::move(rows)](BoardLoader* l) {
                    l->onFiltered(gen, plate, fields, rows);
                });
                return;
            } catch (const data::DbError& e) {
                if (!state->db || !state->db->isOpen())
                    state->connectionId.store(0);
                if (stale())
                    return;
                // A kill meant for an older query may have landed on this
                // one; a dropped connection is opened again once.
                if (attempt < 2 && (isInterrupted(e) || e.connectionLost()))
                    continue;
                deliver(self, [gen, plate, message = e.message()](BoardLoader* l) {
                    l->onFilterFailed(gen, plate, message);
                });
                return;
            }
        }
    });
}

void BoardLoader::onFiltered(quint64 generation, const QString& plate, const QStringList& fields, const Rows& rows)
{
    if (generation != m_filterGeneration)
        return;
    m_filtering = false;
    emit waitingListFiltered(plate, fields, rows);
}

void BoardLoader::onFilterFailed(quint64 generation, const QString& plate, const QString& message)
{
    if (generation != m_filterGeneration)
        return;
    m_filtering = false;
    emit waitingListFilterFailed(plate, message);
}

} // namespace workshop
