/*
 * Turns server wall-clock stamps into seconds counted from 1970-01-01, with every midnight on a
 * multiple of 86400, and turns those seconds back into dates. It also rebuilds a repair's worked
 * intervals from its events. workedTime sorts the events by stamp and feeds them through a state
 * machine with the states not started, working, paused and finished. Events that share a second
 * are grouped, and within a group whichever event fits the current state is applied until none
 * fits. Intervals close at pauses and finishes, and one still open runs to `until`. WorkedTime
 * then sums those intervals, either whole or clipped to a window.
 */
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
    // Example: 1970-01-02 08:00:00 gives 1 * 86400 + 28800 = 115200. Milliseconds are dropped by
    // the integer division.
    return (date.toJulianDay() - kEpochDay) * kDay + time.msecsSinceStartOfDay() / 1000;
}

namespace {

// Digits of fixed width; -1 when any is not a digit.
int digits(QByteArrayView text, qsizetype from, qsizetype count)
{
    // Reads exactly `count` characters from `from`, so the caller must check the length first. For
    // example, "08" gives 8.
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// "HH:mm:ss", "H:mm:ss" or "HH:mm", as timeValue() reads a time of day;
// -1 otherwise.
int secondOfDay(QByteArrayView t)
{
    t = t.trimmed();
    // Seven characters can only be "H:mm:ss" with one hour digit. Five ("HH:mm") and eight
    // ("HH:mm:ss") both have two.
    const qsizetype hourDigits = t.size() == 7 ? 1 : 2;
    if (t.size() != 5 && t.size() != 7 && t.size() != 8)
        return -1;
    const bool withSeconds = t.size() != 5;
    // For "08:05:09" this checks positions 2 and 5. For "8:05:09" it checks positions 1 and 4.
    if (t[hourDigits] != ':' || (withSeconds && t[hourDigits + 3] != ':'))
        return -1;
    const int h = digits(t, 0, hourDigits);
    const int m = digits(t, hourDigits + 1, 2);
    const int s = withSeconds ? digits(t, hourDigits + 4, 2) : 0;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return -1;
    // Example: "8:05:09" gives 8*3600 + 5*60 + 9 = 29109.
    return h * 3600 + m * 60 + s;
}

} // namespace

qint64 wallSeconds(QByteArrayView date, QByteArrayView time)
{
    // "YYYY-MM-DD", then anything (a DATETIME's time is not this stamp's).
    if (date.size() < 10 || date[4] != '-' || date[7] != '-')
        return -1;
    const int y = digits(date, 0, 4);
    const int m = digits(date, 5, 2);
    const int d = digits(date, 8, 2);
    const int s = secondOfDay(time);
    // QDate::isValid rejects dates whose digits parse but do not exist, such as 2026-02-30.
    if (y < 0 || m < 0 || d < 0 || s < 0 || !QDate::isValid(y, m, d))
        return -1;
    // Midnight of the date plus the parsed second of the day, so no QTime is built from the text.
    return wallSeconds(QDate(y, m, d), QTime(0, 0)) + s;
}

qint64 wallSeconds(const QVariant& date, const QVariant& time)
{
    const QDate d = data::dateValue(date);
    const QTime t = data::timeValue(time);
    // Either value failing to convert gives -1, the same as the text overload.
    if (!d.isValid() || !t.isValid())
        return -1;
    return wallSeconds(d, t);
}

QDate wallDate(qint64 seconds)
{
    // Floor division, so negative seconds fall on the day before the epoch. For example, -1 gives
    // day -1 (1969-12-31), where plain division would give day 0.
    const qint64 day = seconds >= 0 ? seconds / kDay : -((-seconds + kDay - 1) / kDay);
    return QDate::fromJulianDay(day + kEpochDay);
}

QDateTime wallDateTime(qint64 seconds)
{
    const QDate d = wallDate(seconds);
    // What remains after the day's midnight is the time of day. For example, 115200 gives
    // 1970-01-02 08:00 UTC.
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
        // Clips each interval to [from, to). Example: the interval [100, 500) in the window [300,
        // 1000) adds 200.
        const qint64 a = std::max(i.from, from);
        const qint64 b = std::min(i.to, to);
        if (b > a)
            s += b - a;
    }
    return s;
}

WorkedTime workedTime(std::vector<RepairEvent> events, qint64 until)
{
    // A stable sort keeps the input order of events with equal stamps, and that is the order the
    // grouping below tries them first.
    std::stable_sort(events.begin(), events.end(),
                     [](const RepairEvent& a, const RepairEvent& b) { return a.at < b.at; });
    // NotStarted: before the start; Idle: finished.
    enum class State { NotStarted, Idle, Working, Paused };
    State state = State::NotStarted;
    qint64 openAt = 0;
    int earlyResumes = 0; // resumes seen before their pause
    WorkedTime w;

    // std::max keeps an interval from going negative when `until` is earlier than the last
    // opening.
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
            // Example: start 100, resume 200, pause 300, finish 400. The resume finds the repair
            // working, so earlyResumes becomes 1. The pause closes [100,300) and work goes on from
            // 300. The finish closes [300,400), giving 300 seconds in all.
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
            // Finishing while paused closes nothing, because the paused time was never open.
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
        // Rescans from the front after each applied event until a full pass applies none. Example:
        // a resume and a pause in the same second while working. The resume fails, the pause
        // applies, then the resume applies, so the pause takes no time.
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
        // Events that could not be applied are dropped. Only resumes met while working are
        // remembered, for the next pause.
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

// Any other code returns false and leaves `kind` unchanged.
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
