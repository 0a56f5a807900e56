#pragma once

#include "data/connection/Database.h"
#include "workshop/repair/WorkedTime.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVariant>

#include <map>
#include <optional>
#include <vector>

namespace workshop {

// The texts the terminal's log rows of a repair begin with: what the
// transitions write, and what the readers below recognise.
inline constexpr const char* LogIniciado = "INICIADO O CONSERTO DO PROBLEMA: ";
inline constexpr const char* LogFinalizado = "FINALIZADO O CONSERTO DO PROBLEMA: ";
inline constexpr const char* LogReabertura = "REABERTURA DO CONSERTO DO PROBLEMA: ";
inline constexpr const char* LogPausado = "PAUSADO O CONSERTO DO PROBLEMA: ";
inline constexpr const char* LogRetomado = "RETOMADO O CONSERTO DO PROBLEMA: ";

// The columns of a log row as a repair's event, built from the prefixes
// above: "tipo", 1 pause, 2 resume, 3 finish, 4 reopen (see logEventKind),
// NULL for any other row; then its stamp as the server wrote it, "data" and
// "hora". Every reader of the events selects these.
QString repairLogKindColumn();
QString repairLogEventColumns();
// For a pass over many rows, the same in two halves, so that each row's
// text is matched against the prefixes once: the condition that a row is
// one of the four (for WHERE), and its "tipo" and stamp worked out from its
// first three letters, valid on the rows that condition keeps.
QString repairLogEventCondition();
QString repairLogEventColumnsWhereEvent();

// A log row's event from those columns (stamp as wallSeconds); nothing when
// it is not one of the four kinds or its stamp lacks a date or a time.
std::optional<RepairEvent> repairLogEvent(qint64 tipo, qint64 at);
std::optional<RepairEvent> repairLogEvent(const QVariant& tipo, const QVariant& data, const QVariant& hora);

// A repair's own stamps, as its problem item holds them (wallSeconds).
//
// The one rule for a stamp without its time of day: it is no stamp. The
// terminal always writes the date and the time together, so such a row is
// an office edit or an old row, and the hour it began is unknown: counting
// from midnight would credit the mechanic, on the work screen and in the
// owner's report, hours nobody worked (eight before the garage opens), and
// any other hour is a guess. A repair without a known start has no time
// worked: its clock shows nothing, the reminder does not list it, and the
// report counts no time for it (it still counts as started and finished on
// its dates).
struct RepairStamps
{
    std::optional<qint64> start;
    std::optional<qint64> finish;
};
RepairStamps repairStamps(const QVariant& dtinicio, const QVariant& hrinicio, const QVariant& dtfim,
                          const QVariant& hrfim);
// The same from the server's text, as a stream of rows gives it.
RepairStamps repairStamps(QByteArrayView dtinicio, QByteArrayView hrinicio, QByteArrayView dtfim,
                          QByteArrayView hrfim);

// A repair's time worked from its stamps and its log rows (in any order):
// nothing without a known start; an interval still open runs up to its
// finish stamp, or else up to `now` (never before the start).
WorkedTime repairWorkedTime(const RepairStamps& stamps, std::vector<RepairEvent> logged, qint64 now);

// The pause, resume, finish and reopen rows of the system log for the given
// problem items, by problem code. Their start is the problem item's own
// stamp, not read here. One statement; the log has no index these rows could
// use, so it is read once for all the items. Throws data::DbError.
QString repairLogEventsSql(int items); // binds :k0 .. :k<items-1>
QHash<qint64, std::vector<RepairEvent>> readRepairLogEvents(data::Database& db, const QList<qint64>& codproblemas);

// One problem item's rows of the same kinds, by their log key.
using KeyedRepairEvents = std::map<qint64, RepairEvent>;
// Where the log's key ends now (0 for an empty log): one lookup of its key.
qint64 logKeyEnd(data::Database& db);
// All of the item's rows (a pass over the log unless an index serves its
// problem column).
KeyedRepairEvents readKeyedRepairLogEvents(data::Database& db, qint64 codproblema);
// Adds the item's rows whose key is above `after`: a range of the log's key.
void readKeyedRepairLogEventsAfter(data::Database& db, qint64 codproblema, qint64 after, KeyedRepairEvents& events);
std::vector<RepairEvent> eventsOf(const KeyedRepairEvents& events);

// Whether an index of the log leads with its problem column: then an item's
// rows are a few key lookups; otherwise a pass over the whole log.
bool logIndexedByProblem(data::Database& db);

// The same rows for a background refresh, which asks often (every minute,
// and at every change seen). It must show what a fresh read shows, whatever
// the log's keys do: a row may become visible after rows with higher keys
// (keys are taken at insert and reserved in batches, and a cluster node
// takes its own), and the office may empty the log (keys start again).
// - With an index on the log's problem column, every call reads the items'
//   rows afresh: a few key lookups each, exact.
// - Without one, a fresh read is a pass over the history, so after the first
//   read of an item only the rows written since are read, a range of the
//   key (the last `Overlap` keys again, and a row already held is not taken
//   twice); a row that became visible below that range is caught by the
//   pass made again for every followed item at most every `fullReadEveryMs`
//   (10 minutes unless set): the one place where the board may lag, and
//   --check advises the index.
// A log whose key went down was emptied: everything is read afresh. Items
// no longer asked for are forgotten. Not thread-safe: one per refresh
// connection.
class RepairLogFollower
{
public:
    QHash<qint64, std::vector<RepairEvent>> events(data::Database& db, const QList<qint64>& codproblemas);

    static constexpr qint64 Overlap = 2000;
    static constexpr qint64 FullReadEveryMs = 10 * 60 * 1000;
    void setFullReadEvery(qint64 ms) { m_fullReadEveryMs = ms; }
    // Items followed now (the memory it holds is theirs alone).
    qsizetype followed() const { return m_items.size(); }

private:
    struct Item
    {
        std::vector<RepairEvent> events;
        QSet<qint64> keys; // codlog of each row taken
    };
    void take(Item& item, qint64 codlog, const std::optional<RepairEvent>& event);
    void readWhole(data::Database& db, const QVariantList& codes, qint64 upTo);

    qint64 m_upTo = -1; // the highest codlog read; -1 before the first read
    QHash<qint64, Item> m_items;
    qint64 m_fullReadEveryMs = FullReadEveryMs;
    QElapsedTimer m_sinceWholeRead;
    bool m_indexed = false;
    QElapsedTimer m_indexCheckedAt;
};

// Whether a repair under repair is paused now, from its log rows alone: its
// last pause has no resume after it, and no finish or reopen came since.
bool pausedByLog(std::vector<RepairEvent> logEvents);

} // namespace workshop
