#include "workshop/RepairEvents.h"

#include "data/Statement.h"
#include "data/Values.h"

#include <limits>

namespace workshop {

QString repairLogEventsSql(int items)
{
    // The action texts are the terminal's own fixed prefixes; a row of any
    // other program is not an event. %1 is the placeholders of the codes
    // (fixed text, values bound).
    return QStringLiteral(R"(select codproblema, tipo, data, hora from (
 select codproblema, data, hora,
 case when log like 'PAUSADO O CONSERTO DO PROBLEMA: %' then 1
 when log like 'RETOMADO O CONSERTO DO PROBLEMA: %' then 2
 when log like 'FINALIZADO O CONSERTO DO PROBLEMA: %' then 3
 when log like 'REABERTURA DO CONSERTO DO PROBLEMA: %' then 4 end tipo
 from log_sistema
 where codproblema in %1
 and data is not null and hora is not null) eventos
 where tipo is not null)")
        .arg(data::Statement::listPlaceholders(QStringLiteral("k"), items));
}

QHash<qint64, std::vector<RepairEvent>> readRepairLogEvents(data::Database& db, const QList<qint64>& codproblemas)
{
    QHash<qint64, std::vector<RepairEvent>> out;
    if (codproblemas.isEmpty())
        return out;
    QVariantList keys;
    for (qint64 k : codproblemas)
        keys << k;
    data::Statement st(db, repairLogEventsSql(static_cast<int>(keys.size())));
    st.bindList(QStringLiteral("k"), keys).exec();
    while (st.next()) {
        const qint64 at = wallSeconds(st.value(2), st.value(3));
        if (at < 0)
            continue;
        RepairEventKind kind;
        if (logEventKind(data::integerValue(st.value(1)), kind))
            out[data::integerValue(st.value(0))].push_back({at, kind});
    }
    return out;
}

bool pausedByLog(std::vector<RepairEvent> events)
{
    // Only the state at the end matters, so the start may be put before
    // any stamp a row could carry.
    events.push_back({std::numeric_limits<qint64>::min() / 2, RepairEventKind::Start});
    return workedTime(std::move(events), 0).paused;
}

void addStampEvents(std::vector<RepairEvent>& events, const QVariant& dtinicio, const QVariant& hrinicio,
                    const QVariant& dtfim, const QVariant& hrfim)
{
    const qint64 start = wallSeconds(dtinicio, hrinicio);
    if (start >= 0)
        events.push_back({start, RepairEventKind::Start});
    const qint64 end = wallSeconds(dtfim, hrfim);
    if (end >= 0)
        events.push_back({end, RepairEventKind::Finish});
}

} // namespace workshop
