#include "workshop/repair/WorkedTime.h"

#include "data/rows/Values.h"

#include <algorithm>

namespace workshop {

namespace {
constexpr qint64 kDay = 86400;
// Julian day of 1970-01-01, so that the seconds stay small and midnight-aligned.
const qint64 kEpochDay = QDate(1970, 1, 1).toJulianDay();
} // namespace

qint64 wallSeconds(const QDate& date, const QTime& time)
{
    return (date.toJulianDay() - kEpochDay) * kDay + time.msecsSinceStartOfDay() / 1000;
}

qint64 wallSeconds(const QVariant& date, const QVariant& time)
{
    const QDate d = data::dateValue(date);
    const QTime t = data::timeValue(time);
    if (!d.isValid() || !t.isValid())
        return -1;
    return wallSeconds(d, t);
}

QDate wallDate(qint64 seconds)
{
    const qint64 day = seconds >= 0 ? seconds / kDay : -((-seconds + kDay - 1) / kDay);
    return QDate::fromJulianDay(day + kEpochDay);
}

QDateTime wallDateTime(qint64 seconds)
{
    const QDate d = wallDate(seconds);
    return QDateTime(d, QTime(0, 0), Qt::UTC).addSecs(seconds - wallSeconds(d, QTime(0, 0)));
}

qint64 WorkedTime::seconds() const
{
    qint64 s = 0;
    for (const WorkInterval& i : intervals)
        s += i.to - i.from;
    return s;
}

qint64 WorkedTime::secondsBetween(qint64 from, qint64 to) const
{
    qint64 s = 0;
    for (const WorkInterval& i : intervals) {
        const qint64 a = std::max(i.from, from);
        const qint64 b = std::min(i.to, to);
        if (b > a)
            s += b - a;
    }
    return s;
}

WorkedTime workedTime(std::vector<RepairEvent> events, qint64 until)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const RepairEvent& a, const RepairEvent& b) { return a.at < b.at; });
    // NotStarted: before the start; Idle: finished.
    enum class State { NotStarted, Idle, Working, Paused };
    State state = State::NotStarted;
    qint64 openAt = 0;
    int earlyResumes = 0; // resumes seen before their pause
    WorkedTime w;

    auto close = [&](qint64 at) { w.intervals.append({openAt, std::max(openAt, at)}); };
    // Applies one event when the state allows it.
    auto apply = [&](const RepairEvent& e) -> bool {
        switch (e.kind) {
        case RepairEventKind::Start:
        case RepairEventKind::Reopen:
            // A start begins the repair, a reopen follows a finish.
            if (state != (e.kind == RepairEventKind::Start ? State::NotStarted : State::Idle))
                return false;
            state = State::Working;
            openAt = e.at;
            earlyResumes = 0;
            return true;
        case RepairEventKind::Pause:
            if (state != State::Working)
                return false;
            close(e.at);
            ++w.pauses;
            if (earlyResumes > 0) {
                --earlyResumes; // its resume came first: a pause of no time
                openAt = e.at;
            } else {
                state = State::Paused;
                w.pausedSince = e.at;
            }
            return true;
        case RepairEventKind::Resume:
            if (state != State::Paused)
                return false;
            state = State::Working;
            openAt = e.at;
            return true;
        case RepairEventKind::Finish:
            if (state == State::Idle || state == State::NotStarted)
                return false;
            if (state == State::Working)
                close(e.at);
            state = State::Idle;
            earlyResumes = 0;
            return true;
        }
        return false;
    };

    std::vector<RepairEvent> same;
    for (size_t i = 0; i < events.size();) {
        size_t j = i;
        same.clear();
        while (j < events.size() && events[j].at == events[i].at)
            same.push_back(events[j++]);
        // Within one second, any valid order is the order.
        bool moved = true;
        while (moved && !same.empty()) {
            moved = false;
            for (auto it = same.begin(); it != same.end(); ++it) {
                if (apply(*it)) {
                    same.erase(it);
                    moved = true;
                    break;
                }
            }
        }
        for (const RepairEvent& e : same)
            if (e.kind == RepairEventKind::Resume && state == State::Working)
                ++earlyResumes;
        i = j;
    }
    if (state == State::Working) {
        close(until);
        w.working = true;
    }
    w.paused = state == State::Paused;
    if (!w.paused)
        w.pausedSince = 0;
    return w;
}

bool logEventKind(qint64 code, RepairEventKind& kind)
{
    switch (code) {
    case 1: kind = RepairEventKind::Pause; return true;
    case 2: kind = RepairEventKind::Resume; return true;
    case 3: kind = RepairEventKind::Finish; return true;
    case 4: kind = RepairEventKind::Reopen; return true;
    }
    return false;
}

} // namespace workshop
