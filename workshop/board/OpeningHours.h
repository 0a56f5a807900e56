#pragma once

#include "workshop/repair/WorkedTime.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace workshop {

// The garage's opening hours: for each day of the week the times it is
// open. Written as "seg-sab 08:00-18:00" (the default): entries separated by
// commas, each a day (dom, seg, ter, qua, qui, sex, sab) or a range of days
// from Monday towards Sunday, and the time it opens and closes; a day may
// have several entries ("seg-sex 08:00-12:00, seg-sex 13:00-18:00,
// sab 08:00-12:00"), a day not named is closed.
struct OpeningHours
{
    struct Slot
    {
        int from = 0; // seconds since midnight
        int to = 0;   // after from; 86400 at most
    };
    std::array<QList<Slot>, 8> days; // 1 Monday .. 7 Sunday, as QDate::dayOfWeek
    QString text;                    // as written, tidied: "seg-sáb 08:00-18:00"

    static OpeningHours standard();
    // Nothing, with what is wrong in `error`, when the text is not in that form.
    static std::optional<OpeningHours> parse(const QString& text, QString* error = nullptr);

    // The open intervals between two stamps (wallSeconds), in order.
    std::vector<WorkInterval> openBetween(qint64 from, qint64 to) const;
};

// The seconds of `work` that fall in `open` (both in any order; `open`
// without overlaps), each interval of `work` counted on its own: two that
// overlap count twice.
qint64 secondsWithin(const std::vector<WorkInterval>& work, const std::vector<WorkInterval>& open);
// The same with overlapping intervals of `work` counted once: the time in
// `open` when at least one of them ran.
qint64 unionWithin(std::vector<WorkInterval> work, const std::vector<WorkInterval>& open);

// The setting: VANTOREL_OPENING_HOURS, else `opening_hours` under
// [workshop] in the settings file, else the standard hours. A value that is
// not in the form is an error (`error` says what), never silently the
// standard; `origin` says where the value came from.
std::optional<OpeningHours> openingHoursSetting(QString* error = nullptr, QString* origin = nullptr);

} // namespace workshop
