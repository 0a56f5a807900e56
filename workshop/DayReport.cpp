#include "workshop/DayReport.h"

#include <algorithm>
#include <limits>

namespace workshop {

TechnicianFigures DayReport::total() const
{
    TechnicianFigures t;
    for (const TechnicianFigures& f : technicians) {
        t.started += f.started;
        t.finished += f.finished;
        t.seconds += f.seconds;
        t.reopens += f.reopens;
        t.pauses += f.pauses;
    }
    return t;
}

DayReportTally::DayReportTally(const QDate& from, const QDate& to)
    : m_from(from)
    , m_to(to)
{
}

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
    figures(codusur, login).started = started;
}

void DayReportTally::addFinished(qint64 codproblema, qint64 codusur, const QString& login, bool finishedOnDates,
                                 std::optional<qint64> start, std::optional<qint64> end)
{
    TechnicianFigures& f = figures(codusur, login);
    if (finishedOnDates)
        ++f.finished;
    if (!start || !end)
        return;
    m_repairs.insert(codproblema, Finished{*start, *end, f.codusur});
}

QDate DayReportTally::eventsSince() const
{
    if (m_repairs.isEmpty())
        return {};
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const Finished& p : m_repairs)
        earliest = std::min(earliest, p.start);
    return wallDate(earliest);
}

void DayReportTally::addEvent(qint64 codproblema, qint64 kind, qint64 at)
{
    RepairEventKind k;
    if (m_repairs.contains(codproblema) && logEventKind(kind, k))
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
    const qint64 windowFrom = wallSeconds(m_from, QTime(0, 0));
    const qint64 windowTo = wallSeconds(m_to.addDays(1), QTime(0, 0));
    events.push_back({repair.start, RepairEventKind::Start});
    events.push_back({repair.end, RepairEventKind::Finish});
    const qint64 s = workedTime(events, repair.end).secondsBetween(windowFrom, windowTo);
    if (s > 0)
        m_byCode[repair.codusur].seconds += s;
    events.clear();
}

DayReport DayReportTally::result()
{
    // One repair at a time, its log rows together.
    std::sort(m_events.begin(), m_events.end(),
              [](const EventRow& a, const EventRow& b) { return a.codproblema < b.codproblema; });
    std::vector<RepairEvent> events;
    for (size_t i = 0; i < m_events.size();) {
        const qint64 code = m_events[i].codproblema;
        for (; i < m_events.size() && m_events[i].codproblema == code; ++i)
            events.push_back(m_events[i].event);
        credit(m_repairs.value(code), events);
        m_repairs.remove(code);
    }
    m_events = {};
    // Repairs without a row in the log: start to finish.
    for (const Finished& p : std::as_const(m_repairs))
        credit(p, events);
    m_repairs.clear();

    DayReport r;
    r.from = m_from;
    r.to = m_to;
    r.technicians = m_byCode.values();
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
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    return d;
}

} // namespace workshop
