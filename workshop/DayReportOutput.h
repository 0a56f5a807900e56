#pragma once

#include "workshop/DayReport.h"

#include <QString>

namespace workshop {

// Tab-separated text: a comment line with the dates, a header, one line per
// technician and a total line.
QString reportText(const DayReport& report);

// One self-contained HTML page: a bar chart per technician in inline SVG and
// the table under it. No script, no style sheet or font from elsewhere.
QString reportHtml(const DayReport& report);

} // namespace workshop
