/*
 * Implements the day-report tally. Each log row updates pause and reopen counts at once. Its event
 * is then packed as (codproblema, at*8+kind) into fixed-size blocks, each sorted on sealing. As
 * problem items arrive in ascending code, a heap merge over the blocks hands each repair its own
 * events. repairWorkedTime turns those events into worked intervals. Seconds inside the report
 * window go to whoever finished the repair. Opening-hours seconds go to whoever started it, and
 * are also merged into that technician's map of disjoint intervals. result() frees the events,
 * sums each union, picks each code's login and sorts the technicians.
 */
#include "workshop/report/DayReport.h"

#include "workshop/repair/RepairEvents.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace workshop {

TechnicianFigures DayReport::total() const
{
    // Sums every counter, while codusur and login stay at their defaults for the TOTAL line.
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

namespace {

// Keeps the greatest login as the office's case-blind collations order
// them; a tie keeps what was there. A NULL is no login.
void keepGreatest(QByteArray& held, bool& set, QByteArrayView candidate)
{
    // A NULL view never competes, and identical bytes change nothing.
    if (candidate.isNull() || (set && candidate == QByteArrayView(held)))
        return;
    // A tie under case-insensitive comparison (for example "ANA" against "ana") keeps the login
    // already held.
    if (!set
        || QString::compare(QString::fromUtf8(candidate), QString::fromUtf8(held), Qt::CaseInsensitive) > 0) {
        held = candidate.toByteArray();
        set = true;
    }
}

void keepFirst(QByteArray& held, QByteArrayView candidate)
{
    // Only the first non-empty candidate is kept; later ones are ignored.
    if (held.isEmpty() && !candidate.isEmpty())
        held = candidate.toByteArray();
}

bool eventBefore(const auto& a, const auto& b)
{
    // Because kind (0 to 4) fits in the low three bits, ordering by atKind orders by stamp first,
    // then by kind within the same second.
    return a.codproblema != b.codproblema ? a.codproblema < b.codproblema : a.atKind < b.atKind;
}

} // namespace

// m_open uses m_windowFrom and m_windowTo, which works because they are declared, and so
// initialised, before it. The window runs from midnight of `from` to midnight after `to`.
DayReportTally::DayReportTally(const QDate& from, const QDate& to, const OpeningHours& hours, qint64 now)
    : m_from(from)
    , m_to(to)
    , m_hours(hours)
    , m_now(now)
    , m_windowFrom(wallSeconds(from, QTime(0, 0)))
    , m_windowTo(wallSeconds(to.addDays(1), QTime(0, 0)))
    , m_open(hours.openBetween(m_windowFrom, m_windowTo))
{
}

DayReportTally::~DayReportTally() = default;

TechnicianFigures& DayReportTally::figures(qint64 codusur)
{
    // QMap::operator[] creates a default entry, so codusur is set here to keep new entries
    // labelled.
    TechnicianFigures& f = m_byCode[codusur];
    f.codusur = codusur;
    return f;
}

void DayReportTally::addLogRow(std::optional<qint64> codproblema, qint64 kind, std::optional<qint64> at,
                               bool onDates, qint64 codusur, QByteArrayView login)
{
    RepairEventKind k;
    // Rows with an unknown kind code are dropped entirely, including from the counts.
    if (!logEventKind(kind, k))
        return;
    // Resumes and finishes are not counted; they only feed the events.
    if (onDates && (k == RepairEventKind::Pause || k == RepairEventKind::Reopen)) {
        TechnicianFigures& f = figures(codusur);
        if (k == RepairEventKind::Pause)
            ++f.pauses;
        else
            ++f.reopens;
        Logins& l = m_logins[codusur];
        keepGreatest(l.log, l.logSet, login);
    }
    // A row with no problem code or stamp still counts above but yields no event.
    if (!codproblema || !at)
        return;
    // Capacity is reserved lazily because sealBlock leaves m_filling empty with no capacity.
    if (m_filling.capacity() == 0)
        m_filling.reserve(m_blockEvents);
    // Example: a pause (kind 1) at 1000 packs as 8001.
    m_filling.push_back({*codproblema, *at * 8 + static_cast<qint64>(k)});
    if (m_filling.size() >= m_blockEvents)
        sealBlock();
}

void DayReportTally::sealBlock()
{
    if (m_filling.empty())
        return;
    // Each block is sorted alone; the order across blocks comes from the merge.
    std::sort(m_filling.begin(), m_filling.end(), [](const Event& a, const Event& b) { return eventBefore(a, b); });
    m_blocks.push_back(std::move(m_filling));
    m_filling = {};
}

void DayReportTally::startMerge()
{
    // Seals the partly filled block so its events join the merge.
    sealBlock();
    m_heap.clear();
    for (const std::vector<Event>& b : m_blocks)
        m_heap.push_back({b.data(), b.data() + b.size()});
    // A min-heap on each block's next event.
    auto later = [](const Cursor& a, const Cursor& b) { return eventBefore(*b.at, *a.at); };
    std::make_heap(m_heap.begin(), m_heap.end(), later);
    m_merging = true;
}

void DayReportTally::takeEvents(qint64 codproblema, std::vector<RepairEvent>& out)
{
    out.clear();
    // If a code goes backwards, the merge restarts from the start of every block, because earlier
    // events were already consumed.
    if (!m_merging || codproblema < m_lastRepair)
        startMerge();
    m_lastRepair = codproblema;
    auto later = [](const Cursor& a, const Cursor& b) { return eventBefore(*b.at, *a.at); };
    // Events whose codes fall below the current code belong to repairs never asked for, and are
    // discarded on the way.
    while (!m_heap.empty() && m_heap.front().at->codproblema <= codproblema) {
        std::pop_heap(m_heap.begin(), m_heap.end(), later);
        Cursor& c = m_heap.back();
        if (c.at->codproblema == codproblema)
            out.push_back({c.at->atKind >> 3, static_cast<RepairEventKind>(c.at->atKind & 7)});
        // A used-up block leaves the heap.
        if (++c.at == c.end)
            m_heap.pop_back();
        else
            std::push_heap(m_heap.begin(), m_heap.end(), later);
    }
}

void DayReportTally::addOpenTime(qint64 codusur, const QList<WorkInterval>& intervals)
{
    std::map<qint64, qint64>& u = m_union[codusur];
    for (const WorkInterval& w : intervals) {
        // A binary search finds the first opening interval ending after w.from. It relies on
        // m_open being in time order.
        auto o = std::upper_bound(m_open.begin(), m_open.end(), w.from,
                                  [](qint64 at, const WorkInterval& i) { return at < i.to; });
        for (; o != m_open.end() && o->from < w.to; ++o) {
            qint64 a = std::max(w.from, o->from);
            qint64 b = std::min(w.to, o->to);
            if (b <= a)
                continue;
            // Joined with every piece it meets.
            auto it = u.upper_bound(a);
            if (it != u.begin()) {
                auto p = std::prev(it);
                if (p->second >= a) {
                    a = p->first;
                    b = std::max(b, p->second);
                    it = u.erase(p);
                }
            }
            while (it != u.end() && it->first <= b) {
                b = std::max(b, it->second);
                it = u.erase(it);
            }
            u.emplace(a, b);
        }
    }
}

void DayReportTally::addRepair(const Repair& r)
{
    if (r.started) {
        ++figures(r.codusur).started;
        Logins& l = m_logins[r.codusur];
        keepGreatest(l.started, l.startedSet, r.login);
    }
    // The finisher's login is recorded even when the finish falls after the dates; only the count
    // needs the finish to be on the dates.
    if (r.finishedSet) {
        TechnicianFigures& f = figures(r.codusurFim);
        if (r.finishedOnDates)
            ++f.finished;
        keepFirst(m_logins[r.codusurFim].finished, r.loginFim);
    }
    const bool finishedTime = r.finishedSet && r.start && r.end;
    // No time of day at the start, or neither finished nor under repair
    // (a start stamp left on an item put back): no time to count.
    const bool openTime = r.worked && r.start && (r.end || r.underRepair);
    if (!finishedTime && !openTime)
        return;

    // Events are taken only when some time counts. Events of skipped repairs are discarded by the
    // next merge.
    takeEvents(r.codproblema, m_scratch);
    const WorkedTime t = repairWorkedTime({r.start, r.end}, m_scratch, m_now);
    if (finishedTime) {
        const qint64 s = t.secondsBetween(m_windowFrom, m_windowTo);
        if (s > 0)
            m_byCode[r.codusurFim].seconds += s;
    }
    if (openTime) {
        const std::vector<WorkInterval> intervals(t.intervals.begin(), t.intervals.end());
        const qint64 s = secondsWithin(intervals, m_open);
        // The login and the union are touched only when some opening-hours time counts.
        if (s > 0) {
            figures(r.codusur).openSeconds += s;
            keepFirst(m_logins[r.codusur].worked, r.login);
            addOpenTime(r.codusur, t.intervals);
        }
    }
}

DayReport DayReportTally::result()
{
    // Releases the event blocks, which are no longer needed once every repair has been taken.
    m_blocks.clear();
    m_filling = {};
    m_heap.clear();
    for (auto it = m_union.cbegin(); it != m_union.cend(); ++it) {
        qint64 total = 0;
        for (const auto& [a, b] : it.value())
            total += b - a;
        // Every code in m_union already has an entry, made by figures() before addOpenTime.
        m_byCode[it.key()].openUnion = total;
    }
    m_union.clear();

    DayReport r;
    r.from = m_from;
    r.to = m_to;
    r.openingHours = m_hours.text;
    for (auto it = m_byCode.begin(); it != m_byCode.end(); ++it) {
        const Logins l = m_logins.value(it.key());
        // Login priority: who started, who finished, log rows, then repairs counting time.
        for (const QByteArray* login : {&l.started, &l.finished, &l.log, &l.worked}) {
            if (!login->isEmpty()) {
                it->login = QString::fromUtf8(*login);
                break;
            }
        }
    }
    r.technicians = m_byCode.values();
    // Sorted by locale-aware order of login; equal logins, including empty ones, fall back to the
    // code.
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
    // ISO is tried first, so "01/12/2026" fails it and is then read as day/month/year.
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    return d;
}

QString reportDatesProblem(const QStringList& typed, const QDate& from, const QDate& to)
{
    // Returns only the first problem found; an empty string means the dates are usable. value()
    // gives an empty string when fewer than two were typed.
    if (!from.isValid())
        return QStringLiteral("\"%1\" não é uma data (AAAA-MM-DD ou DD/MM/AAAA)").arg(typed.value(0));
    if (!to.isValid())
        return QStringLiteral("\"%1\" não é uma data (AAAA-MM-DD ou DD/MM/AAAA)").arg(typed.value(1));
    // The message repeats both dates and suggests typing them in swapped order.
    if (to < from)
        return QStringLiteral("a data inicial (%1) é posterior à final (%2); escreva primeiro a mais antiga: %2 %1")
            .arg(typed.value(0).trimmed(), typed.value(1).trimmed());
    return {};
}

} // namespace workshop
