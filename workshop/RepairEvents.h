#pragma once

#include "data/Database.h"
#include "workshop/WorkedTime.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <vector>

namespace workshop {

// The pause, resume, finish and reopen rows of the system log for the given
// problem items, by problem code. Their start is the problem item's own
// stamp, not read here. One statement; the log has no index these rows could
// use, so it is read once for all the items. Throws data::DbError.
QString repairLogEventsSql(int items); // binds :k0 .. :k<items-1>
QHash<qint64, std::vector<RepairEvent>> readRepairLogEvents(data::Database& db, const QList<qint64>& codproblemas);

// Whether a repair under repair is paused now, from its log rows alone: its
// last pause has no resume after it, and no finish or reopen came since.
bool pausedByLog(std::vector<RepairEvent> logEvents);

// The events of one repair: its start and finish stamps (status, dtinicio,
// hrinicio, dtfim, hrfim of the problem item, in that order from `row`) and
// its log rows.
void addStampEvents(std::vector<RepairEvent>& events, const QVariant& dtinicio, const QVariant& hrinicio,
                    const QVariant& dtfim, const QVariant& hrfim);

} // namespace workshop
