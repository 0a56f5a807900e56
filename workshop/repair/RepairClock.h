#pragma once

#include "data/connection/Database.h"
#include "workshop/Identifiers.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "workshop/repair/RepairEvents.h"
#include "workshop/repair/WorkedTime.h"

#include <vector>

namespace workshop {

// The server's clock as the terminal knows it: the workstation's clock (the
// one injectable clock) plus the offset the connection measured when it
// opened. Returned as the server's wall time, in a QDateTime in UTC so that
// no local time-zone rule bends the arithmetic on it.
QDateTime serverNow(const data::Database& db);

// A date and time of day stamped by the server, as a wall time comparable
// with serverNow(); invalid when either part is missing.
QDateTime serverStamp(const QVariant& date, const QVariant& time);

// A problem item's repair as its stamps show it.
struct RepairClock
{
    bool started = false;  // dtinicio and hrinicio set
    bool running = false;  // started, status "M" and dtfim NULL
    bool paused = false;   // running, and its last pause not resumed
    bool finished = false; // started and dtfim and hrfim set
    // The item's log rows alone say it is paused (whatever the stamps): the
    // rule of the pause and resume buttons, read with the clock so that the
    // log is read once.
    bool pausedByLog = false;
    QDateTime start;       // server wall time
    QDateTime end;         // server wall time, when finished
    QDateTime pausedSince; // server wall time, when paused
    RepairStamps stamps;             // the start and finish, by the one rule of the stamps
    std::vector<RepairEvent> events; // its log rows: pauses, resumes, finishes, reopens
};

// Reads the problem item's status and stamps, and its rows in the system
// log. Two statements. Throws data::DbError.
RepairClock readRepairClock(data::Database& db, const ProblemCode& codproblema);
QString repairClockSql(); // binds :codproblema

// Seconds worked: from the start, less the pauses, up to serverNow while
// running, up to the finish once finished; 0 before the start; never
// negative.
qint64 repairSeconds(const RepairClock& clock, const QDateTime& serverNow);

// What the work screen shows: "EM CONSERTO HÁ 1:05:09" while running,
// "TEMPO TRABALHADO 1:05:09" while paused, "TEMPO DE CONSERTO 2:30:00" once
// finished, empty before the start; always the time worked.
QString repairClockText(const RepairClock& clock, const QDateTime& serverNow);
// "PAUSADO HÁ 0:45:10" (as the time worked) while paused; empty otherwise.
QString pausedClockText(const RepairClock& clock, const QDateTime& serverNow);

} // namespace workshop
