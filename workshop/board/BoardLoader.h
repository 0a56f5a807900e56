#pragma once

#include "data/connection/ConnectionSettings.h"
#include "workshop/board/BoardCounts.h"
#include "workshop/board/BoardProbe.h"
#include "workshop/board/BoardQueries.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace data {
class BackgroundQuery;
}

namespace workshop {

struct RefreshSide;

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
    // The tables' mark read before the rows, the baseline of the probe;
    // hasMark is false when the server would not answer it.
    bool hasMark = false;
    BoardMark mark;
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
//
// Between refreshes, probe() asks the server on the refresh's connection
// (the same background query: never the window's thread) whether anything
// the board shows changed since the last refresh read it (BoardMark), and
// refreshes at once when it did. A probe is never sent while a refresh
// runs, and a refresh started meanwhile supersedes it; the refresh reads
// the mark before its rows, so a change made while it runs is seen by the
// next probe and gives one more refresh, however many changes there were.
// A probe that fails is reported as a failed refresh.
//
// A server that goes silent (it accepts and never answers, or stops in the
// middle of a link) may keep a job waiting far longer than one read's time
// limit: a lost connection is opened again and the statement retried, each
// step with its own limits. A watchdog on the window's thread sees the age
// of the job: when the server has answered nothing of it for SilentProbeMs
// (a probe, a few key lookups) or SilentRefreshMs (a refresh, whose longest
// statement may take up to the read limit), the failure is reported then,
// with the rows kept, whatever the job is still waiting for. Its answer,
// should it come after all, counts as the server back.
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
    // How long a job may go without a word from the server before the board
    // says so (see above).
    static constexpr int SilentProbeMs = 8000;
    static constexpr int SilentRefreshMs = ReadTimeout * 1000;
    // The reported text, after "FALHA AO ATUALIZAR: ".
    static QString silenceText(int ms);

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

    // Asks whether anything changed since the last refresh, and refreshes
    // when it did. Does nothing while a refresh or a probe runs, before the
    // first refresh read a mark, and after a failure until a refresh works
    // again (the caller's retry decides when to try). True when sent.
    bool probe();
    bool isProbing() const { return m_probing; }
    // The rows shown were read from a settled mark: nothing runs, and no
    // probe will ask for a read unless something changes.
    bool isSettled() const
    {
        return !m_refreshing && !m_failed && m_probeRule.hasBaseline() && !m_probeRule.baselineRecent();
    }
    // The minute refresh: runs unless every probe since the last refresh
    // answered that nothing changed (then there is nothing to read), or a
    // probe on its way will answer it. With no probe, or one that could not
    // answer, it refreshes as before. True when a refresh was started.
    bool minuteRefresh();
    // Probes answered since the loader was made, and those of them that
    // found a change.
    int completedProbes() const { return m_probes; }
    int probesThatRefreshed() const { return m_probeRefreshes; }

    // Asks the server for the waiting list of the newest plate text.
    void filterWaitingList(const QString& plate);
    bool isFiltering() const { return m_filtering; }

    // The refresh's connection id at the server (its processlist row, the
    // thread id of the server's logs); 0 before it connected.
    qint64 refreshConnectionId() const;

    // Refreshes finished (either way) since the loader was made.
    int completedRefreshes() const { return m_completed; }
    // True while the watchdog's report of a silent server stands (until an
    // answer comes).
    bool silenceReported() const { return m_silenceReported; }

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
    // A probe answered: changed when it asked for a refresh.
    void probed(bool changed);

private:
    void startRefresh();
    void onRefreshed(BoardSnapshot snapshot);
    void onRefreshFailed(const QString& message, bool lost);
    void onProbed(const BoardMark& mark, bool reconnected);
    void onFiltered(const QString& plate, const QStringList& fields, const Rows& rows);
    void onFilterFailed(const QString& plate, const QString& message);
    // A job was handed to the refresh's connection / its outcome came back.
    void jobSent();
    void jobEnded();
    void checkSilence();

    // What the refresh's connection keeps across jobs; its thread only.
    std::shared_ptr<RefreshSide> m_side;
    std::unique_ptr<data::BackgroundQuery> m_refreshQuery;
    std::unique_ptr<data::BackgroundQuery> m_plateQuery;
    bool m_plateFiltered = false;
    QString m_plate;
    bool m_refreshing = false;
    bool m_queued = false;
    bool m_probing = false;
    bool m_failed = false;
    BoardProbeRule m_probeRule;
    int m_probes = 0;
    int m_probeRefreshes = 0;
    int m_probesSinceRefresh = 0;
    bool m_filtering = false;
    int m_completed = 0;
    bool m_stopped = false;
    // The watchdog: runs while a probe or a refresh is out.
    QTimer* m_watchdog = nullptr;
    qint64 m_sentAt = 0; // BackgroundQuery::answerClockMs() when the job went
    bool m_silenceReported = false;
};

} // namespace workshop
