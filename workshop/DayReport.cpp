/*
 * Adds up per-technician figures for a report over a range of dates. DayReportTally takes rows
 * through its add calls (started counts, finished repairs with their stamps, worked items, log
 * counts and log events), keyed by technician code and by repair code. addEvent keeps only events
 * of repairs already given to addFinished or addWorked, so those calls must come first, and
 * eventsSince gives the earliest start date to read events from. result() groups the events by
 * repair, credits worked seconds within the date window and within opening hours, empties the
 * repair, worked and event stores, and returns the technicians sorted by login.
 */
#include "workshop/DayReport.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace workshop {

// Sums every figure over the technicians; codusur and login are left at their defaults.
TechnicianFigures DayReport::total() const
{
    TechnicianFigures t;
    for (const TechnicianFigures& f : technicians) {
        t.started += f.started;
        t.finished += f.finished;
        t.seconds += f.seconds;
        t.reopens += f.reopens;
        t.pauses += f.pauses;
        t.openSeconds += f.openSeconds;
        t.openUnion += f.openUnion;
    }
    return t;
}

DayReportTally::DayReportTally(const QDate& from, const QDate& to, const OpeningHours& hours, qint64 now)
    : m_from(from)
    , m_to(to)
    , m_hours(hours)
    , m_now(now)
{
}

// Creates the technician's entry on first use; the first non-empty login given for a code is the
// one kept.
TechnicianFigures& DayReportTally::figures(qint64 codusur, const QString& login)
{
    TechnicianFigures& f = m_byCode[codusur];
    f.codusur = codusur;
    if (f.login.isEmpty())
        f.login = login;
    return f;
}

void DayReportTally::addStarted(qint64 codusur, const QString& login, int started)
{
    // Assigns rather than adds, so a second call for the same code replaces the earlier count.
    figures(codusur, login).started = started;
}

void DayReportTally::addFinished(qint64 codproblema, qint64 codusur, const QString& login, bool finishedOnDates,
                                 std::optional<qint64> start, std::optional<qint64> end)
{
    TechnicianFigures& f = figures(codusur, login);
    if (finishedOnDates)
        ++f.finished;
    // Without both stamps the repair is still counted as finished, but none of its time is
    // credited.
    if (!start || !end)
        return;
    // A later call for the same codproblema replaces the earlier stamps and technician.
    m_repairs.insert(codproblema, Finished{*start, *end, f.codusur});
}

void DayReportTally::addWorked(qint64 codproblema, qint64 codusur, const QString& login, bool underRepair,
                               std::optional<qint64> start, std::optional<qint64> end)
{
    // No time of day at the start, or neither finished nor under repair
    // (a start stamp left on an item put back): no time to count.
    if (!start || (!end && !underRepair))
        return;
    // An item under repair with no end stays open, and creditOpenHours counts it up to m_now.
    m_worked.insert(codproblema, Worked{*start, end, underRepair && !end, codusur, login});
}

QDate DayReportTally::eventsSince() const
{
    // With nothing stored there is no start to read events from, and an invalid date is returned.
    if (m_repairs.isEmpty() && m_worked.isEmpty())
        return {};
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const Finished& p : m_repairs)
        earliest = std::min(earliest, p.start);
    for (const Worked& w : m_worked)
        earliest = std::min(earliest, w.start);
    return wallDate(earliest);
}

void DayReportTally::addEvent(qint64 codproblema, qint64 kind, qint64 at)
{
    RepairEventKind k;
    // Events of unknown repairs are dropped, as are kinds that logEventKind does not map.
    if ((m_repairs.contains(codproblema) || m_worked.contains(codproblema)) && logEventKind(kind, k))
        m_events.push_back({codproblema, {at, k}});
}

void DayReportTally::addLogCounts(qint64 codusur, const QString& login, int reopens, int pauses)
{
    TechnicianFigures& f = figures(codusur, login);
    f.reopens = reopens;
    f.pauses = pauses;
}

void DayReportTally::credit(const Finished& repair, std::vector<RepairEvent>& events)
{
    // The window runs from midnight at the start of m_from to midnight after m_to, so m_to is
    // included; from and to on the same day give a 24-hour window.
    const qint64 windowFrom = wallSeconds(m_from, QTime(0, 0));
    const qint64 windowTo = wallSeconds(m_to.addDays(1), QTime(0, 0));
    events.push_back({repair.start, RepairEventKind::Start});
    events.push_back({repair.end, RepairEventKind::Finish});
    // The repair's time up to its end, with its log's pauses and reopenings, clipped to the
    // window; nothing is credited when none falls inside it.
    const qint64 s = workedTime(events, repair.end).secondsBetween(windowFrom, windowTo);
    if (s > 0)
        m_byCode[repair.codusur].seconds += s;
    // The vector is emptied before result() refills it for the next repair.
    events.clear();
}

void DayReportTally::creditOpenHours(const QHash<qint64, std::vector<RepairEvent>>& events)
{
    const std::vector<WorkInterval> open = m_hours.openBetween(wallSeconds(m_from, QTime(0, 0)),
                                                               wallSeconds(m_to.addDays(1), QTime(0, 0)));
    QMap<qint64, std::vector<WorkInterval>> byTechnician;
    for (auto it = m_worked.cbegin(); it != m_worked.cend(); ++it) {
        const Worked& w = it.value();
        std::vector<RepairEvent> ev = events.value(it.key());
        ev.push_back({w.start, RepairEventKind::Start});
        if (w.end)
            ev.push_back({*w.end, RepairEventKind::Finish});
        // An open item runs to m_now, but never to a moment before its own start.
        const WorkedTime t = workedTime(std::move(ev), w.end ? *w.end : std::max(w.start, m_now));
        const std::vector<WorkInterval> intervals(t.intervals.begin(), t.intervals.end());
        // Only the time that falls inside opening hours counts; items with none are left out of
        // both figures.
        const qint64 s = secondsWithin(intervals, open);
        if (s <= 0)
            continue;
        figures(w.codusur, w.login).openSeconds += s;
        std::vector<WorkInterval>& all = byTechnician[w.codusur];
        all.insert(all.end(), intervals.begin(), intervals.end());
    }
    for (auto it = byTechnician.begin(); it != byTechnician.end(); ++it)
        m_byCode[it.key()].openUnion = unionWithin(std::move(it.value()), open);
    m_worked.clear();
}

DayReport DayReportTally::result()
{
    // Each repair's log rows together.
    QHash<qint64, std::vector<RepairEvent>> byCode;
    for (const EventRow& e : m_events)
        byCode[e.codproblema].push_back(e.event);
    m_events = {};
    std::vector<RepairEvent> events;
    for (auto it = m_repairs.cbegin(); it != m_repairs.cend(); ++it) {
        // A repair without log rows gets an empty vector, so credit sees only its start and
        // finish.
        events = byCode.value(it.key());
        credit(it.value(), events);
    }
    m_repairs.clear();
    // Runs after the finished repairs, using the same grouping of the events by repair.
    creditOpenHours(byCode);

    DayReport r;
    r.from = m_from;
    r.to = m_to;
    r.openingHours = m_hours.text;
    r.technicians = m_byCode.values();
    // Logins are compared by locale; technicians with equal logins are ordered by code, and the
    // stable sort keeps that order deterministic.
    std::stable_sort(r.technicians.begin(), r.technicians.end(),
                     [](const TechnicianFigures& a, const TechnicianFigures& b) {
                         const int c = QString::localeAwareCompare(a.login, b.login);
                         return c != 0 ? c < 0 : a.codusur < b.codusur;
                     });
    return r;
}

QDate parseReportDate(const QString& text)
{
    const QString t = text.trimmed();
    // The ISO form is tried first, then day/month/year; when neither fits, the date stays invalid.
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    return d;
}

QString reportDatesProblem(const QStringList& typed, const QDate& from, const QDate& to)
{
    if (!from.isValid())
        return QStringLiteral("\"%1\" não é uma data (AAAA-MM-DD ou DD/MM/AAAA)").arg(typed.value(0));
    if (!to.isValid())
        return QStringLiteral("\"%1\" não é uma data (AAAA-MM-DD ou DD/MM/AAAA)").arg(typed.value(1));
    // The message repeats the two typed texts in the other order, as the start and end the user
    // most likely meant.
    if (to < from)
        return QStringLiteral("a data inicial (%1) é posterior à final (%2); escreva primeiro a mais antiga: %2 %1")
            .arg(typed.value(0).trimmed(), typed.value(1).trimmed());
    return {};
}

} // namespace workshop
