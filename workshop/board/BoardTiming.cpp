/*
 * Works out how often a board probes the server and how often it reloads in full. Each value comes
 * from an environment variable when it is set, otherwise from the settings file, is read as
 * seconds and turned into milliseconds; text that is no number of seconds from 0 to one day keeps
 * the default, and the rest is held inside BoardTiming's bounds.
 */
#include "workshop/board/BoardTiming.h"

#include "data/connection/ConnectionSettings.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace workshop {

namespace {

// The environment's value when set, else the file's.
QString setting(const QString& settingsFile, const char* variable, const QString& key)
{
    // A variable that is set but empty still wins over the file; its text is no number, so the
    // default applies.
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    return data::settingsFileValue(settingsFile, key);
}

// Seconds as milliseconds; -1 when not a number of seconds.
int millisecondsOf(const QString& text)
{
    bool ok = false;
    // The C locale makes "1.5" read the same on every machine; "1,5" is rejected.
    const double seconds = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 24 * 3600)
        return -1;
    // Rounded to the millisecond: 1.5 gives 1500, 0.0004 gives 0.
    return static_cast<int>(std::lround(seconds * 1000));
}

} // namespace

BoardTiming boardTiming(const QString& settingsFile)
{
    BoardTiming t;
    const int probe = millisecondsOf(
        setting(settingsFile, "VANTOREL_PROBE_SECONDS", QStringLiteral("workshop/probe_seconds")));
    // Zero turns the probe off, and so does a value under half a millisecond, which rounds to 0;
    // 0.2 seconds gives 200 and is raised to 500.
    if (probe == 0)
        t.probeMs = 0;
    else if (probe > 0)
        t.probeMs = std::clamp(probe, BoardTiming::MinProbeMs, BoardTiming::MaxProbeMs);
    const int refresh = millisecondsOf(
        setting(settingsFile, "VANTOREL_REFRESH_SECONDS", QStringLiteral("workshop/refresh_seconds")));
    // A refresh of 0 is not accepted and keeps the default.
    if (refresh > 0)
        t.refreshMs = std::clamp(refresh, BoardTiming::MinRefreshMs, BoardTiming::MaxRefreshMs);
    return t;
}

BoardTiming boardTiming()
{
    return boardTiming(data::settingsFilePath());
}

} // namespace workshop
