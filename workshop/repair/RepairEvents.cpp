#include "workshop/repair/RepairEvents.h"

#include "data/rows/Statement.h"
#include "data/rows/Values.h"

#include <limits>

namespace workshop {

namespace {

// A prefix as a LIKE pattern in a quoted literal: the prefix, then anything.
// The prefixes are this file's own constants; the escaping keeps them
// literal should one ever hold a quote or a wildcard.
QString likePrefix(const char* prefix)
{
    QString p = QString::fromLatin1(prefix);
    p.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"))
        .replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + p + QLatin1String("%'");
}

} // namespace

QString repairLogKindColumn()
{
    // The action texts are the terminal's own fixed prefixes; a row of any
    // other program is not an event. The numbers are logEventKind's.
    return QStringLiteral(R"(case when log like %1 then 1
 when log like %2 then 2
 when log like %3 then 3
 when log like %4 then 4 end tipo)")
        .arg(likePrefix(LogPausado), likePrefix(LogRetomado), likePrefix(LogFinalizado), likePrefix(LogReabertura));
}

QString repairLogEventColumns()
{
    return repairLogKindColumn() + QStringLiteral(", data, hora");
}

QString repairLogEventCondition()
{
    return QStringLiteral("(log like %1 or log like %2 or log like %3 or log like %4)")
        .arg(likePrefix(LogPausado), likePrefix(LogRetomado), likePrefix(LogFinalizado), likePrefix(LogReabertura));
}

QString repairLogEventColumnsWhereEvent()
{
    // The four prefixes differ in their first three letters, compared as
    // the LIKE above compares them (the column's collation).
    const auto first3 = [](const char* prefix) {
        return QLatin1Char('\'') + QString::fromLatin1(prefix).left(3) + QLatin1Char('\'');
    };
    return QStringLiteral("case left(log, 3) when %1 then 1 when %2 then 2 when %3 then 3 when %4 then 4 end tipo, "
                          "data, hora")
        .arg(first3(LogPausado), first3(LogRetomado), first3(LogFinalizado), first3(LogReabertura));
}

std::optional<RepairEvent> repairLogEvent(qint64 tipo, qint64 at)
{
    RepairEventKind kind;
    if (at < 0 || !logEventKind(tipo, kind))
        return std::nullopt;
    return RepairEvent{at, kind};
}

std::optional<RepairEvent> repairLogEvent(const QVariant& tipo, const QVariant& data, const QVariant& hora)
{
    return repairLogEvent(data::integerValue(tipo), wallSeconds(data, hora));
}

namespace {

// The rule: a stamp is its date and its time of day, or nothing.
RepairStamps stampsOf(qint64 start, qint64 finish)
{
    RepairStamps s;
    if (start >= 0)
        s.start = start;
    if (finish >= 0)
        s.finish = finish;
    return s;
}

} // namespace

RepairStamps repairStamps(const QVariant& dtinicio, const QVariant& hrinicio, const QVariant& dtfim,
                          const QVariant& hrfim)
{
    return stampsOf(wallSeconds(dtinicio, hrinicio), wallSeconds(dtfim, hrfim));
}

RepairStamps repairStamps(QByteArrayView dtinicio, QByteArrayView hrinicio, QByteArrayView dtfim,
                          QByteArrayView hrfim)
{
    return stampsOf(wallSeconds(dtinicio, hrinicio), wallSeconds(dtfim, hrfim));
}

WorkedTime repairWorkedTime(const RepairStamps& stamps, std::vector<RepairEvent> logged, qint64 now)
{
    if (!stamps.start)
        return {};
    logged.push_back({*stamps.start, RepairEventKind::Start});
    if (stamps.finish)
        logged.push_back({*stamps.finish, RepairEventKind::Finish});
    return workedTime(std::move(logged), stamps.finish ? *stamps.finish : std::max(*stamps.start, now));
}

QString repairLogEventsSql(int items)
{
    // %1 is the placeholders of the codes (fixed text, values bound).
    return QStringLiteral(R"(select codproblema, tipo, data, hora from (
 select codproblema, %2
 from log_sistema
 where codproblema in %1
 and data is not null and hora is not null) eventos
 where tipo is not null)")
        .arg(data::Statement::listPlaceholders(QStringLiteral("k"), items), repairLogEventColumns());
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
    while (st.next())
        if (const auto event = repairLogEvent(st.value(1), st.value(2), st.value(3)))
            out[data::integerValue(st.value(0))].push_back(*event);
    return out;
}

qint64 logKeyEnd(data::Database& db)
{
    data::Statement last(db, QStringLiteral("select coalesce(max(codlog), 0) from log_sistema"));
    last.exec();
    return last.next() ? data::integerValue(last.value(0)) : 0;
}

namespace {

void takeKeyed(data::Statement& st, KeyedRepairEvents& events)
{
    while (st.next())
        if (const auto event = repairLogEvent(st.value(1), st.value(2), st.value(3)))
            events.insert_or_assign(data::integerValue(st.value(0)), *event);
}

} // namespace

KeyedRepairEvents readKeyedRepairLogEvents(data::Database& db, qint64 codproblema)
{
    data::Statement st(db, QStringLiteral(R"(select codlog, tipo, data, hora from (
 select codlog, %1
 from log_sistema
 where codproblema = :codproblema) eventos
 where tipo is not null)")
                               .arg(repairLogEventColumns()));
    st.bind(QStringLiteral("codproblema"), codproblema).exec();
    KeyedRepairEvents events;
    takeKeyed(st, events);
    return events;
}

void readKeyedRepairLogEventsAfter(data::Database& db, qint64 codproblema, qint64 after, KeyedRepairEvents& events)
{
    data::Statement st(db, QStringLiteral(R"(select codlog, tipo, data, hora from (
 select codlog, %1
 from log_sistema
 where codlog > :desde
 and codproblema = :codproblema) eventos
 where tipo is not null)")
                               .arg(repairLogEventColumns()));
    st.bind(QStringLiteral("desde"), after).bind(QStringLiteral("codproblema"), codproblema).exec();
    takeKeyed(st, events);
}

std::vector<RepairEvent> eventsOf(const KeyedRepairEvents& events)
{
    std::vector<RepairEvent> out;
    out.reserve(events.size());
    for (const auto& [key, event] : events)
        out.push_back(event);
    return out;
}

void RepairLogFollower::take(Item& item, qint64 codlog, const std::optional<RepairEvent>& event)
{
    if (!event || item.keys.contains(codlog))
        return;
    item.keys.insert(codlog);
    item.events.push_back(*event);
}

bool logIndexedByProblem(data::Database& db)
{
    data::Statement st(db, QStringLiteral(R"(select count(*) from information_schema.statistics
where table_schema = database()
and table_name = 'log_sistema'
and column_name = 'codproblema'
and seq_in_index = 1)"));
    st.exec();
    return st.next() && data::integerValue(st.value(0)) > 0;
}

void RepairLogFollower::readWhole(data::Database& db, const QVariantList& codes, qint64 upTo)
{
    if (codes.isEmpty())
        return;
    data::Statement first(db, QStringLiteral(R"(select codproblema, codlog, tipo, data, hora from (
 select codproblema, codlog, %1
 from log_sistema
 where codproblema in %2
 and codlog <= :ate) eventos
 where tipo is not null)")
                                  .arg(repairLogEventColumns(),
                                       data::Statement::listPlaceholders(QStringLiteral("k"), codes.size())));
    first.bindList(QStringLiteral("k"), codes).bind(QStringLiteral("ate"), upTo).exec();
    for (const QVariant& code : codes)
        m_items.insert(code.toLongLong(), Item{});
    while (first.next()) {
        auto it = m_items.find(data::integerValue(first.value(0)));
        if (it != m_items.end())
            take(*it, data::integerValue(first.value(1)), repairLogEvent(first.value(2), first.value(3), first.value(4)));
    }
}

QHash<qint64, std::vector<RepairEvent>> RepairLogFollower::events(data::Database& db,
                                                                  const QList<qint64>& codproblemas)
{
    // Where the log ends now, through its key: every read below stops there,
    // and the next call goes on from it.
    const qint64 upTo = logKeyEnd(db);
    if (upTo < m_upTo) {
        // The key went down: the office emptied the log and it started again.
        m_items.clear();
        m_upTo = -1;
    }

    // Whether the index is there is asked once, then again as often as the
    // whole read is due: not at every refresh.
    if (!m_indexCheckedAt.isValid() || m_indexCheckedAt.elapsed() >= m_fullReadEveryMs) {
        m_indexed = logIndexedByProblem(db);
        m_indexCheckedAt.start();
    }
    const bool indexed = m_indexed;
    const bool wholeDue = !m_sinceWholeRead.isValid() || m_sinceWholeRead.elapsed() >= m_fullReadEveryMs;
    QVariantList whole;
    if (indexed || wholeDue) {
        // Everything afresh: cheap with the index, and the bound on the
        // follower's error without it.
        m_items.clear();
        for (qint64 code : codproblemas)
            whole << code;
        if (!indexed)
            m_sinceWholeRead.start();
    } else {
        QHash<qint64, Item> items;
        for (qint64 code : codproblemas) {
            auto it = m_items.find(code);
            if (it != m_items.end())
                items.insert(code, std::move(*it));
        }
        m_items = std::move(items);

        if (m_upTo >= 0 && !m_items.isEmpty()) {
            data::Statement tail(db, QStringLiteral(R"(select codproblema, codlog, tipo, data, hora from (
 select codproblema, codlog, %1
 from log_sistema
 where codlog > :desde and codlog <= :ate
 and codproblema is not null) eventos
 where tipo is not null)")
                                         .arg(repairLogEventColumns()));
            tail.bind(QStringLiteral("desde"), std::max<qint64>(0, m_upTo - Overlap))
                .bind(QStringLiteral("ate"), upTo)
                .exec();
            while (tail.next()) {
                auto it = m_items.find(data::integerValue(tail.value(0)));
                if (it != m_items.end())
                    take(*it, data::integerValue(tail.value(1)), repairLogEvent(tail.value(2), tail.value(3), tail.value(4)));
            }
        }
        for (qint64 code : codproblemas)
            if (!m_items.contains(code))
                whole << code;
    }
    readWhole(db, whole, upTo);
    m_upTo = upTo;

    QHash<qint64, std::vector<RepairEvent>> out;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        if (!it->events.empty())
            out.insert(it.key(), it->events);
    return out;
}

bool pausedByLog(std::vector<RepairEvent> events)
{
    // Only the state at the end matters, so the start may be put before
    // any stamp a row could carry.
    events.push_back({std::numeric_limits<qint64>::min() / 2, RepairEventKind::Start});
    return workedTime(std::move(events), 0).paused;
}

} // namespace workshop
