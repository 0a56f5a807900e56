#pragma once

#include "data/connection/Database.h"
#include "workshop/report/DayReport.h"

#include <QDate>
#include <QString>

#include <optional>

namespace workshop {

// Reads the figures for the dates from..to (both included), as
// DayReportTally adds them up, as streams of rows: nothing of the answer is
// held whole. Three statements, none joining tables (tables in different
// character sets never meet in one comparison) and none holding a row: the
// earliest start of the repairs that count time (so that the log is read
// from that day only); one pass over the log for its pause, resume, finish
// and reopen rows (the events, and the reopen and pause counts of the
// dates); one pass over the problem items that count for the dates in any
// way, in the order of their code (the primary key's own order), each
// worked out with its events as it comes. A repair still under repair
// counts up to `now` (wallSeconds), by default the server's moment as the
// terminal's clock knows it (workshop::serverNow). `rowByRow` false reads
// through the driver, each answer held whole (the same figures). Throws
// data::DbError.
DayReport readDayReport(data::Database& db, const QDate& from, const QDate& to,
                        const OpeningHours& hours = OpeningHours::standard(), std::optional<qint64> now = {},
                        bool rowByRow = true);

// The statements, with their bound names.
QString reportSinceSql();   // :de, :ate
QString reportLogSql();     // :desde, :ate
QString reportRepairsSql(); // :de, :ate

} // namespace workshop
