#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace workshop {

// Stamps as whole seconds of the server's wall clock (date and time of day
// as the server wrote them, no time zone), counted so that every midnight is
// a multiple of 86400: the arithmetic on them never meets a daylight-saving
// rule of the workstation. The one definition of these seconds: every stamp
// read from a row comes through here (the server is never asked to count
// them), so the clock, the reminder and the report agree to the second.
qint64 wallSeconds(const QDate& date, const QTime& time);
// The same from a date and a time of day as read from the server; -1 when
// either is missing.
qint64 wallSeconds(const QVariant& date, const QVariant& time);
// The same from the server's text ("2026-12-01", "08:05:09"), as a stream
// of rows gives it, without building a date or a string; -1 when either is
// missing or is not a date, or a time of day, as a dataset would read it.
qint64 wallSeconds(QByteArrayView date, QByteArrayView time);
QDate wallDate(qint64 seconds);
// As a QDateTime in UTC, the way the repair clock keeps server wall times.
QDateTime wallDateTime(qint64 seconds);

// What happened to a repair, as its stamps and the system log tell it.
enum class RepairEventKind : quint8 {
    Start,  // the problem item's start stamp
    Pause,  // a pause row of the log
    Resume, // a resume row
    Finish, // a finish row, or the problem item's finish stamp
    Reopen, // a reopen row
};

struct RepairEvent
{
    qint64 at = 0; // wallSeconds()
    RepairEventKind kind = RepairEventKind::Start;
};

struct WorkInterval
{
    qint64 from = 0;
    qint64 to = 0; // never before from
};

// A repair's time, as worked: start to finish, less its pauses, and again
// from each reopen to the finish after it.
struct WorkedTime
{
    QList<WorkInterval> intervals; // in time order
    int pauses = 0;                // pauses that interrupted work
    bool working = false;          // under repair and not paused at the end
    bool paused = false;           // paused at the end
    qint64 pausedSince = 0;        // when `paused`
    qint64 seconds() const;
    // Seconds worked between two stamps (from included, to excluded).
    qint64 secondsBetween(qint64 from, qint64 to) const;
};

// Works out a repair's worked time from its events, in any order; an
// interval still open at the end runs up to `until` (the server's now).
//
// The log records what the terminal did, but office edits and rows written
// before the transitions were guarded leave oddities, which are read so that
// no time is ever negative: events with the same stamp are taken in
// whichever order makes them valid (a pause and its resume in the same
// second are a pause of no time); a resume stamped before its own pause
// makes that pause count as no time; a pause still open at a finish ends
// there; a repeated start, pause or finish, and anything stamped before the
// start, is ignored.
WorkedTime workedTime(std::vector<RepairEvent> events, qint64 until);

// The kind a number of the log statements stands for (1 pause, 2 resume,
// 3 finish, 4 reopen); false for none.
bool logEventKind(qint64 code, RepairEventKind& kind);

} // namespace workshop
