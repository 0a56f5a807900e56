#pragma once

#include "data/ConnectionSettings.h"
#include "workshop/BoardCounts.h"
#include "workshop/BoardQueries.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace data {
class BackgroundQuery;
}

namespace workshop {

class RepairLogFollower;

// What one background refresh read: both lists from one statement, and the
// company row when the refresh had to connect first.
struct BoardSnapshot
{
    BoardSplit lists;
    bool hasCompany = false;
    QStringList companyFields;
    Rows company;
    bool plateFiltered = false; // the plate filter was in force
    QString plate;              // the text plateMatch was worked out for
    QDateTime readAt;           // when the rows were read (workstation clock)
    // What holds up each order on the board, by its number. Empty when the
    // counts could not be read: the board is still shown without them.
    QHash<qint64, OrderCounts> counts;
};

// Reads the board and the waiting list away from the window's thread, on a
// connection of its own, so that a slow or silent server never freezes the
// window. Results come back whole, through the signals, on the thread that
// made the loader.
//
// Refreshes are not stacked: while one runs, a new request is remembered
// once and run when it ends (or dropped, for the minute timer's). The plate
// filter's queries run on a second background query: the newest text wins,
// and an older one still running is stopped at the server. stop() (also on
// destruction) ends both within a bound, however the server behaves.
class BoardLoader : public QObject
{
    Q_OBJECT
public:
    // Runs on the loader's threads before each connection attempt (reads
    // sys.txt); false abandons the attempt. Must not touch widgets.
    using BeforeConnect = std::function<bool(data::ConnectionSettings&)>;

    // Connection timeouts of the background connections, in seconds: a
    // server that stops answering is noticed well before the office's
    // patience runs out, while the biggest refresh still fits.
    static constexpr int ReadTimeout = 15;

    explicit BoardLoader(const data::ConnectionSettings& settings, BeforeConnect beforeConnect = {},
                         QObject* parent = nullptr);
    ~BoardLoader() override;

    // The plate filter in force: off until the first rebuild (every waiting
    // order is listed), then the typed text.
    void setPlateFilter(bool filtered, const QString& plate);
    bool plateFiltered() const { return m_plateFiltered; }
    const QString& plate() const { return m_plate; }

    enum class IfBusy { Skip, Queue };
    // Starts a refresh. While one is running: Skip drops the request (the
    // minute timer), Queue runs one more when it ends (F5, after a write).
    // True when a refresh was started or queued.
    bool refresh(IfBusy ifBusy = IfBusy::Queue);
    bool isRefreshing() const { return m_refreshing; }

    // Asks the server for the waiting list of the newest plate text.
    void filterWaitingList(const QString& plate);
    bool isFiltering() const { return m_filtering; }

    // Refreshes finished (either way) since the loader was made.
    int completedRefreshes() const { return m_completed; }

    // Interrupts both reads and waits at most `waitMs` for their threads;
    // nothing is delivered afterwards. True when they ended in time.
    bool stop(int waitMs = StopWaitMs);
    static constexpr int StopWaitMs = 500;

signals:
    void refreshed(const workshop::BoardSnapshot& snapshot);
    // connectionLost: the server could not be reached or stopped answering.
    void refreshFailed(const QString& message, bool connectionLost);
    void waitingListFiltered(const QString& plate, const QStringList& fields, const workshop::Rows& rows);
    void waitingListFilterFailed(const QString& plate, const QString& message);

private:
    void startRefresh();
    void onRefreshed(BoardSnapshot snapshot);
    void onRefreshFailed(const QString& message, bool lost);
    void onFiltered(const QString& plate, const QStringList& fields, const Rows& rows);
    void onFilterFailed(const QString& plate, const QString& message);

    // Follows the repair log across refreshes; refresh thread only.
    std::shared_ptr<RepairLogFollower> m_follower;
    std::unique_ptr<data::BackgroundQuery> m_refreshQuery;
    std::unique_ptr<data::BackgroundQuery> m_plateQuery;
    bool m_plateFiltered = false;
    QString m_plate;
    bool m_refreshing = false;
    bool m_queued = false;
    bool m_filtering = false;
    int m_completed = 0;
    bool m_stopped = false;
};

} // namespace workshop
