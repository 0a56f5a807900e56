#pragma once

#include "data/Database.h"
#include "workshop/DayReport.h"

#include <QDate>
#include <QString>

#include <optional>

namespace workshop {

// Reads the figures for the dates from..to (both included), as
// DayReportTally adds them up. Five statements, none joining tables (tables
// in different character sets never meet in one comparison): the starts
// grouped by user code; the finished repairs worked on the dates, one row
// each; the repairs worked on the dates whether finished or not, one row
// each; the pause, resume, finish and reopen rows
// of the log since the earliest of their starts; and the reopen and pause
// rows of the dates grouped by user code. A repair still under repair counts
// up to `now` (wallSeconds), by default the server's moment as the
// terminal's clock knows it (workshop::serverNow). Throws
// data::DbError.
DayReport readDayReport(data::Database& db, const QDate& from, const QDate& to,
                        const OpeningHours& hours = OpeningHours::standard(), std::optional<qint64> now = {});

// The statements, with their bound names.
QString reportStartedSql();  // :de, :ate
QString reportFinishedSql(); // :de, :ate, :de2, :ate2
QString reportWorkedSql();   // :de, :ate
QString reportEventsSql();   // :desde, :ate
QString reportLogSql();      // :de, :ate, :reabertura, :pausa, :reabertura2, :pausa2

} // namespace workshop
