#pragma once

#include "data/Database.h"
#include "workshop/WorkedTime.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVariant>

#include <vector>

namespace workshop {

// The column "tipo" of a log row: 1 pause, 2 resume, 3 finish, 4 reopen
// (see logEventKind), NULL for any other row.
QString repairLogKindColumn();

// The pause, resume, finish and reopen rows of the system log for the given
// problem items, by problem code. Their start is the problem item's own
// stamp, not read here. One statement; the log has no index these rows could
// use, so it is read once for all the items. Throws data::DbError.
QString repairLogEventsSql(int items); // binds :k0 .. :k<items-1>
QHash<qint64, std::vector<RepairEvent>> readRepairLogEvents(data::Database& db, const QList<qint64>& codproblemas);

// The same rows for a background refresh that asks every minute. The first
// time it meets an item it scans the log for it, as above; after that it
// reads only the rows written since its last read, a range of the log's key,
// so a refresh does not scan the whole history again. Rows are written in
// short transactions, and one can become visible after a row with a higher
// key: the last `Overlap` keys are read again, and a row already held is not
// taken twice. Items no longer asked for are forgotten. Not thread-safe: one
// per refresh connection.
class RepairLogFollower
{
public:
    QHash<qint64, std::vector<RepairEvent>> events(data::Database& db, const QList<qint64>& codproblemas);

    static constexpr qint64 Overlap = 2000;

private:
    struct Item
    {
        std::vector<RepairEvent> events;
        QSet<qint64> keys; // codlog of each row taken
    };
    void take(Item& item, qint64 codlog, const QVariant& tipo, const QVariant& data, const QVariant& hora);

    qint64 m_upTo = -1; // the highest codlog read; -1 before the first read
    QHash<qint64, Item> m_items;
};

// Whether a repair under repair is paused now, from its log rows alone: its
// last pause has no resume after it, and no finish or reopen came since.
bool pausedByLog(std::vector<RepairEvent> logEvents);

// The events of one repair: its start and finish stamps (status, dtinicio,
// hrinicio, dtfim, hrfim of the problem item, in that order from `row`) and
// its log rows.
void addStampEvents(std::vector<RepairEvent>& events, const QVariant& dtinicio, const QVariant& hrinicio,
                    const QVariant& dtfim, const QVariant& hrfim);

} // namespace workshop
