#pragma once

#include <QString>

namespace workshop {

// How often a board asks the server whether anything it shows changed (the
// probe), and how often it is read whole in any case (the minute refresh).
// Both from [workshop] of the settings file (probe_seconds,
// refresh_seconds), overridden by VANTOREL_PROBE_SECONDS and
// VANTOREL_REFRESH_SECONDS. Seconds, a decimal point allowed.
struct BoardTiming
{
    static constexpr int DefaultProbeMs = 2000;
    static constexpr int DefaultRefreshMs = 60000;
    // The probe's bounds: 0 turns it off; anything else is held between
    // these (a faster probe buys nothing but load, a slower one is no
    // longer a probe).
    static constexpr int MinProbeMs = 500;
    static constexpr int MaxProbeMs = 60000;
    static constexpr int MinRefreshMs = 1000;
    static constexpr int MaxRefreshMs = 3600000;

    int probeMs = DefaultProbeMs;     // 0: no probe
    int refreshMs = DefaultRefreshMs;
};

// The timing in effect for the settings file given; what is not a number
// in range keeps its default.
BoardTiming boardTiming(const QString& settingsFile);
// The same for the program's settings file.
BoardTiming boardTiming();

} // namespace workshop
