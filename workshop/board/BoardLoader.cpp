#include "workshop/board/BoardLoader.h"

#include "data/AppLog.h"
#include "data/background/BackgroundQuery.h"
#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "data/connection/ErrorText.h"
#include "data/rows/RowReader.h"
#include "data/rows/Statement.h"
#include "workshop/Clock.h"
#include "workshop/repair/RepairEvents.h"

#include <QDateTime>

namespace workshop {

namespace {

// The counts of the board's orders, on the refresh's connection: left out
// when the server refuses them (and logged), a failed refresh when the
// connection is lost (see readBoardCountsUnlessRefused).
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
    const auto logOnce = [](const data::DbError& e) {
        // Once per different failure, not once a minute.
        static thread_local QString lastLogged;
        if (e.message() != lastLogged) {
            lastLogged = e.message();
            applog::note(QStringLiteral("contagens do quadro não lidas: ") + e.message());
        }
    };
    return readBoardCountsUnlessRefused(db, orders, &follower, logOnce).value_or(QHash<qint64, OrderCounts>());
}

} // namespace

// What the refresh's connection carries from one job to the next.
struct RefreshSide
{
    // Follows the repair log across refreshes.
    RepairLogFollower follower;
    // The session the follower and the company row belong to (its
    // connection id); 0 before the first.
    qint64 session = 0;
    // A probe started a new session: the next refresh reads the company
    // row again.
    bool newSession = false;
};

namespace {

// Run on each new session of the refresh's connection, by whichever job
// found it. It may be on another server (the before-connect step runs at
// every connection, and a statement that lost its connection opens it
// again): the log is followed from scratch, the company row read again, and
// the change times asked for as they are now.
void startSession(data::BackgroundQuery::Run& run, RefreshSide& side, qint64 session)
{
    side.follower = RepairLogFollower();
    side.newSession = true;
    side.session = session;
    askCurrentChangeTimes(run.db());
}

BoardMark readMark(data::BackgroundQuery::Run& run)
{
    data::Statement st = boardMarkStatement(run.db());
    run.exec(st);
    return readBoardMark(st);
}

// The mark on the side's session: a new session is started first, and the
// mark read again on it. True when a new session was started.
bool markOnSession(data::BackgroundQuery::Run& run, RefreshSide& side, BoardMark& mark)
{
    mark = readMark(run);
    if (mark.session == side.session)
        return false;
    startSession(run, side, mark.session);
    mark = readMark(run);
    return true;
}

// The mark before the rows, for the probe. A server that refuses it still
// has its board read (and the minute refresh); a lost connection fails the
// refresh as the rows' statement would.
bool readMarkOrNone(data::BackgroundQuery::Run& run, RefreshSide& side, BoardMark& mark)
{
    try {
        markOnSession(run, side, mark);
        return true;
    } catch (const data::DbError& e) {
        if (e.connectionLost() || !run.db().isOpen())
            throw;
        static thread_local QString lastLogged;
        if (e.message() != lastLogged) {
            lastLogged = e.message();
            applog::note(QStringLiteral("mudanças do quadro não consultadas: ") + e.message());
        }
        return false;
    }
}

} // namespace

BoardLoader::BoardLoader(const data::ConnectionSettings& settings, BeforeConnect beforeConnect, QObject* parent)
    : QObject(parent)
    , m_side(std::make_shared<RefreshSide>())
    , m_refreshQuery(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("board-refresh"), settings,
                                                             beforeConnect, ReadTimeout))
    , m_plateQuery(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("board-plate"), settings,
                                                           beforeConnect, ReadTimeout))
    , m_watchdog(new QTimer(this))
{
    // Checked often enough that a report comes within a few hundred
    // milliseconds of its limit.
    m_watchdog->setInterval(250);
    connect(m_watchdog, &QTimer::timeout, this, &BoardLoader::checkSilence);
}

QString BoardLoader::silenceText(int ms)
{
    return QStringLiteral("o servidor não responde há mais de %1 s").arg(ms / 1000);
}

void BoardLoader::jobSent()
{
    m_sentAt = data::BackgroundQuery::answerClockMs();
    if (!m_watchdog->isActive())
        m_watchdog->start();
}

void BoardLoader::jobEnded()
{
    m_watchdog->stop();
    m_silenceReported = false;
}

void BoardLoader::checkSilence()
{
    if (m_stopped || (!m_refreshing && !m_probing)) {
        m_watchdog->stop();
        return;
    }
    if (m_silenceReported)
        return;
    // Waiting since the job went or since the server's last answer to it,
    // whichever is later.
    const qint64 since = std::max(m_sentAt, m_refreshQuery->lastAnswerMs());
    const int limit = m_refreshing ? SilentRefreshMs : SilentProbeMs;
    if (data::BackgroundQuery::answerClockMs() - since < limit)
        return;
    m_silenceReported = true;
    // What a failed refresh does: the banner, the rows kept; no probe until
    // an answer comes. Not a lost connection: the server may only be slow,
    // and an action still tries it with its own limits.
    m_failed = true;
    applog::note(QStringLiteral("quadro: ") + silenceText(limit));
    emit refreshFailed(silenceText(limit), false);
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
    m_watchdog->stop();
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
    // A probe on its way is superseded: this job makes it stale.
    m_probing = false;
    jobSent();
    const bool filtered = m_plateFiltered;
    const QString plate = m_plate;
    m_refreshQuery->start([this, side = m_side, filtered, plate](data::BackgroundQuery::Run& run) {
        BoardSnapshot snap;
        try {
            if (run.connect())
                side->session = 0; // new, whatever its id
            snap.hasMark = readMarkOrNone(run, *side, snap.mark);
            if (!snap.hasMark && side->session == 0)
                startSession(run, *side, -1); // told by the connection alone
            if (side->newSession) {
                data::Statement company(run.db(), companySql());
                run.exec(company);
                data::RowReader::readAll(company, snap.companyFields, snap.company);
                snap.hasCompany = true;
                side->newSession = false;
            }
            data::Statement st = boardAndWaitingStatement(run.db(), filtered, plate);
            run.exec(st);
            snap.lists = readBoardAndWaiting(st);
            snap.counts = readCountsOrNone(run.db(), snap.lists, side->follower);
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
    m_failed = false;
    ++m_completed;
    m_probesSinceRefresh = 0;
    jobEnded();
    if (snapshot.hasMark)
        m_probeRule.setBaseline(snapshot.mark);
    else
        m_probeRule.clear();
    emit refreshed(snapshot);
    if (m_queued)
        startRefresh();
}

void BoardLoader::onRefreshFailed(const QString& message, bool lost)
{
    m_refreshing = false;
    m_failed = true;
    ++m_completed;
    jobEnded();
    emit refreshFailed(message, lost);
    // A queued request is not turned into a string of failures: the caller's
    // retry decides when to try again.
    m_queued = false;
}

bool BoardLoader::probe()
{
    if (m_stopped || m_refreshing || m_probing || m_failed || !m_probeRule.hasBaseline())
        return false;
    m_probing = true;
    jobSent();
    m_refreshQuery->start([this, side = m_side](data::BackgroundQuery::Run& run) {
        BoardMark mark;
        bool reconnected = false;
        try {
            if (run.connect())
                side->session = 0;
            reconnected = markOnSession(run, *side, mark);
        } catch (const data::DbError& e) {
            const bool lost = e.connectionLost() || !run.db().isOpen();
            run.deliver([this, message = data::forPerson(e), lost] {
                m_probing = false;
                m_failed = true;
                jobEnded();
                // What a failed refresh does: the banner, the rows kept.
                emit refreshFailed(message, lost);
            });
            return;
        }
        run.deliver([this, mark, reconnected] { onProbed(mark, reconnected); });
    });
    return true;
}

void BoardLoader::onProbed(const BoardMark& mark, bool reconnected)
{
    m_probing = false;
    ++m_probes;
    // An answer after the watchdog spoke: the server is back, and the rows
    // shown are read again at once rather than at the next retry.
    const bool wasSilent = m_silenceReported;
    jobEnded();
    // A new session may be on another server, or on one that restarted
    // (its change times start again empty): read it all.
    const bool changed = wasSilent || reconnected || m_probeRule.needsRefresh(mark);
    if (changed) {
        ++m_probeRefreshes;
        startRefresh();
    } else {
        ++m_probesSinceRefresh;
    }
    emit probed(changed);
}

qint64 BoardLoader::refreshConnectionId() const
{
    return m_refreshQuery->connectionId();
}

bool BoardLoader::minuteRefresh()
{
    if ((m_probesSinceRefresh > 0 || m_probing) && !m_failed && m_probeRule.hasBaseline() && !m_refreshing) {
        // Vouched for by the probes since (or by the one on its way, which
        // refreshes when it finds a change); they go on from the same
        // baseline.
        m_probesSinceRefresh = 0;
        return false;
    }
    return refresh(IfBusy::Skip);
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
