/*
 * Reads a problem item's status and start/finish stamps in one statement and, only when it was
 * started, its log rows, then works out whether the repair is running, paused or finished. Stamps
 * and serverNow are server wall times held in a UTC QDateTime, so arithmetic on them ignores local
 * time-zone rules. The time and text functions take a RepairClock and a serverNow.
 */
#include "workshop/repair/RepairClock.h"

#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/Clock.h"
#include "workshop/repair/RepairEvents.h"
#include "workshop/TextHelpers.h"

namespace workshop {

namespace {
QDateTime wall(const QDate& d, const QTime& t)
{
    // Either part invalid gives an invalid QDateTime, which callers test for "missing".
    return d.isValid() && t.isValid() ? QDateTime(d, t, Qt::UTC) : QDateTime();
}
} // namespace

QDateTime serverNow(const data::Database& db)
{
    const QDateTime local = now();
    return wall(local.date(), local.time()).addMSecs(db.serverClockOffsetMs());
}

QDateTime serverStamp(const QVariant& date, const QVariant& time)
{
    return wall(data::dateValue(date), data::timeValue(time));
}

QString repairClockSql()
{
    return QStringLiteral(R"(select status, dtinicio, hrinicio, dtfim, hrfim from problemaitens where codproblema=:codproblema)");
}

RepairClock readRepairClock(data::Database& db, const ProblemCode& codproblema)
{
    data::Statement st(db, repairClockSql());
    st.bind(QStringLiteral("codproblema"), codproblema.bound()).exec();
    RepairClock c;
    // No row (the item is gone): a default clock, so repairSeconds gives 0 and the text is empty.
    if (!st.next())
        return c;
    c.start = serverStamp(st.value(1), st.value(2));
    c.end = serverStamp(st.value(3), st.value(4));
    c.started = c.start.isValid();
    // Running tests dtfim itself: a dtfim without hrfim leaves the item neither running nor
    // finished.
    const bool noEnd = data::isNullValue(st.value(3));
    c.running = c.started && noEnd && data::valueText(st.value(0)) == QLatin1String("M");
    c.finished = c.started && c.end.isValid();
    if (!c.started)
        return c;
    c.stamps = repairStamps(st.value(1), st.value(2), st.value(3), st.value(4));
    const qint64 code = codproblema.value();
    // value() gives an empty list when the item has no log rows.
    c.events = readRepairLogEvents(db, {code}).value(code);
    c.pausedByLog = workshop::pausedByLog(c.events);
    // The pause state is worked out only while running; a finished repair keeps paused false and
    // pausedSince invalid.
    if (c.running) {
        const WorkedTime w = repairWorkedTime(c.stamps, c.events, *c.stamps.start);
        c.paused = w.paused;
        if (c.paused)
            c.pausedSince = wallDateTime(w.pausedSince);
    }
    return c;
}

qint64 repairSeconds(const RepairClock& c, const QDateTime& serverNow)
{
    if (!c.running && !c.finished)
        return 0;
    if (!serverNow.isValid())
        return 0;
    // Finished: up to its finish stamp, whatever the moment.
    return std::max<qint64>(
        0, repairWorkedTime(c.stamps, c.events, wallSeconds(serverNow.date(), serverNow.time())).seconds());
}

QString repairClockText(const RepairClock& c, const QDateTime& serverNow)
{
    if (c.paused)
        return QStringLiteral("TEMPO TRABALHADO ") + durationText(repairSeconds(c, serverNow));
    if (c.running)
        return QStringLiteral("EM CONSERTO HÁ ") + durationText(repairSeconds(c, serverNow));
    if (c.finished)
        return QStringLiteral("TEMPO DE CONSERTO ") + durationText(repairSeconds(c, serverNow));
    return {};
}

} // namespace workshop

namespace workshop {

QString pausedClockText(const RepairClock& c, const QDateTime& serverNow)
{
    if (!c.paused || !c.pausedSince.isValid())
        return {};
    // Clamped to 0 when the terminal's clock lags behind the pause stamp.
    const qint64 s = std::max<qint64>(0, c.pausedSince.secsTo(serverNow));
    // The same form as the time worked beside it.
    return QStringLiteral("PAUSADO HÁ ") + durationText(s);
}

} // namespace workshop
