#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace workshop {

// The terminal's one clock, so that the remaining-time rules can be checked
// at any hour. Defaults to the workstation's clock.
QDateTime now();
void setNowProvider(std::function<QDateTime()> provider); // empty restores the real clock

// The README's pictures are made at a fixed moment so that every run draws
// the same countdowns, colours and repair clocks. The moment comes from the
// environment variable below (YYYY-MM-DDTHH:MM:SS, workstation time); when
// it is set, the clock stops there, the server's clock is taken to be the
// same moment, and every connection is read only (nothing stamped with a
// moment that is not real can reach the database). Unset, nothing changes.
inline constexpr const char* FixedMomentVariable = "VANTOREL_FIXED_MOMENT";
enum class FixedMoment
{
    Unset,
    Fixed,
    Invalid, // set, but not a date and time in that form: the caller refuses to start
};
FixedMoment fixClockFromEnvironment();

} // namespace workshop
