#pragma once

#include "workshop/report/DayReport.h"

#include <QString>

namespace workshop {

#include <QList>

// What each column of the report counts, in the words both outputs print:
// the columns of the text output it explains ("tempo, segundos") and the
// explanation.
struct ReportColumnNote
{
    QString columns;     // of the text output
    QString htmlColumns; // the same columns in the HTML table
    QString text;
};
QList<ReportColumnNote> reportColumnNotes(const DayReport& report);

// Tab-separated text: a comment line with the dates, comment lines with the
// opening hours and what each column counts, a header, one line per
// technician and a total line.
QString reportText(const DayReport& report);

// One self-contained HTML page: a bar chart per technician in inline SVG,
// the table under it and what each column counts. No script, no style sheet
// or font from elsewhere.
QString reportHtml(const DayReport& report);

} // namespace workshop
