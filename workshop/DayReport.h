#pragma once

#include "data/Database.h"

#include <QDate>
#include <QList>
#include <QString>

namespace workshop {

// One technician's figures over the dates of a report. A technician is a
// user code as the repair stamps and the system log carry it.
struct TechnicianFigures
{
    qint64 codusur = 0;
    QString login;       // the login stamped with the code
    int started = 0;     // problem items whose repair started on the dates (who started)
    int finished = 0;    // problem items finished on the dates (who finished)
    qint64 seconds = 0;  // time worked on the dates on finished items (who finished)
    int reopens = 0;     // reopen rows of the system log on the dates (who reopened)
    int pauses = 0;      // pause rows of the system log on the dates (who paused)
};

// The workshop's day in numbers, for one or more dates. Read only.
struct DayReport
{
    QDate from;
    QDate to;
    QList<TechnicianFigures> technicians; // by login, then code
    TechnicianFigures total() const;
};

// Reads the figures for the dates from..to (both included). The time of a
// repair is the time worked: from its start to its finish less its pauses,
// and from each reopen to the finish after it, split by the day it was
// worked; only what falls on the dates counts, credited to who finished it.
// Four statements, none joining tables (tables in different character sets
// never meet in one comparison): the starts grouped by user code; the
// finished repairs worked on the dates, one row each; the pause, resume,
// finish and reopen rows of the log since the earliest of their starts,
// kept for those repairs and worked out one repair at a time; and the
// reopen and pause rows of the dates grouped by user code. Throws data::DbError.
DayReport readDayReport(data::Database& db, const QDate& from, const QDate& to);

// The statements, with their bound names.
QString reportStartedSql();  // :de, :ate
QString reportFinishedSql(); // :de, :ate, :de2, :ate2
QString reportEventsSql();   // :desde, :ate
QString reportLogSql();      // :de, :ate, :reabertura, :pausa, :reabertura2, :pausa2

// A date as typed on the command line: ISO (2026-12-01) or the Brazilian
// form (01/12/2026). Invalid date when neither.
QDate parseReportDate(const QString& text);

// Seconds as hours, minutes and seconds: "0:00:00", "123:05:09".
QString durationText(qint64 seconds);

// Tab-separated text: a comment line with the dates, a header, one line per
// technician and a total line.
QString reportText(const DayReport& report);

// One self-contained HTML page: a bar chart per technician in inline SVG and
// the table under it. No script, no style sheet or font from elsewhere.
QString reportHtml(const DayReport& report);

} // namespace workshop
