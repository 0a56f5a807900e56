#pragma once

#include "data/Database.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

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
    bool finished = false; // started and dtfim and hrfim set
    QDateTime start;       // server wall time
    QDateTime end;         // server wall time, when finished
};

// Reads the problem item's status and stamps. One statement. Throws
// data::DbError.
RepairClock readRepairClock(data::Database& db, const QVariant& codproblema);
QString repairClockSql(); // binds :codproblema

// Seconds under repair: up to serverNow while running, start to end once
// finished, 0 before the start; never negative.
qint64 repairSeconds(const RepairClock& clock, const QDateTime& serverNow);

// What the work screen shows: "EM CONSERTO HÁ 1:05:09" while running,
// "TEMPO DE CONSERTO 2:30:00" once finished, empty before the start.
QString repairClockText(const RepairClock& clock, const QDateTime& serverNow);

} // namespace workshop
