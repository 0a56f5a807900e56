/*
 * Turns a DayReport into tab-separated text and a standalone HTML page. Both walk the technicians
 * in the report's stored order and end with a TOTAL row built from DayReport::total(). A
 * technician whose login is empty shows as "(sem usuário)". The HTML first scans every technician
 * for the largest count and the largest time, so each SVG chart scales its bars against the same
 * maxima, and then lists the figures in a table. Only started, finished, seconds, reopens and
 * pauses are written; openSeconds and openUnion appear in neither output.
 */
#include "workshop/DayReportOutput.h"

#include "workshop/TextHelpers.h"

#include <QStringList>
#include <algorithm>

namespace workshop {

namespace {

// A value of a tab-separated line: its own tabs and line breaks would cut it.
QString cell(QString s)
{
    // The string is a copy taken by value, so it is edited in place and keeps its length. A login
    // holding a tab therefore cannot add a column, and one holding a line break cannot add a row.
    for (QChar& c : s)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return s;
}

QString line(const QString& name, const QString& code, const TechnicianFigures& f)
{
    // Eight columns in the header's order. The time appears twice: once as durationText for
    // reading and once as raw seconds for adding up. Only the name passes through cell(), because
    // the other columns are digits or empty.
    return QStringList{cell(name),
                       code,
                       QString::number(f.started),
                       QString::number(f.finished),
                       durationText(f.seconds),
                       QString::number(f.seconds),
                       QString::number(f.reopens),
                       QString::number(f.pauses)}
               .join(QLatin1Char('\t'))
        + QLatin1Char('\n');
}

QString technicianName(const TechnicianFigures& f)
{
    return f.login.isEmpty() ? QStringLiteral("(sem usuário)") : f.login;
}

QString dateRangeText(const DayReport& r)
{
    const QString a = r.from.toString(QStringLiteral("dd/MM/yyyy"));
    // A single day prints once, as "01/12/2026". A range prints as "01/12/2026 a 05/12/2026".
    return r.from == r.to ? a : a + QStringLiteral(" a ") + r.to.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

QString reportText(const DayReport& r)
{
    // The dates are written in ISO form here, while the HTML title uses dd/MM/yyyy.
    QString out = QStringLiteral("# relatorio\t%1\t%2\n")
                      .arg(r.from.toString(Qt::ISODate), r.to.toString(Qt::ISODate));
    out += QStringLiteral("tecnico\tcodusur\tiniciados\tfinalizados\ttempo\tsegundos\treaberturas\tpausas\n");
    for (const TechnicianFigures& f : r.technicians)
        out += line(technicianName(f), QString::number(f.codusur), f);
    // The code column is left empty so the total line still has eight columns.
    out += line(QStringLiteral("TOTAL"), QString(), r.total());
    return out;
}

namespace {

QString esc(const QString& s)
{
    return s.toHtmlEscaped();
}

// One technician's chart: four labelled bars, counts on one scale and the
// time on its own, both shared by every technician so the charts compare.
QString chart(const TechnicianFigures& f, int maxCount, qint64 maxSeconds)
{
    struct Bar
    {
        QString label;
        double fraction;
        QString value;
        const char* colour;
    };
    // When the maximum is zero, for example when no technician has any time, the bar gets width
    // zero and nothing is divided by zero.
    const auto frac = [](double v, double max) { return max > 0 ? v / max : 0.0; };
    const Bar bars[] = {
        {QStringLiteral("Iniciados"), frac(f.started, maxCount), QString::number(f.started), "#1f5fa8"},
        {QStringLiteral("Finalizados"), frac(f.finished, maxCount), QString::number(f.finished), "#2e8b3a"},
        {QStringLiteral("Reaberturas"), frac(f.reopens, maxCount), QString::number(f.reopens), "#c0392b"},
        {QStringLiteral("Tempo trabalhado"), frac(static_cast<double>(f.seconds), static_cast<double>(maxSeconds)),
         durationText(f.seconds), "#d08a00"},
    };
    // The chart is 140+360+90 = 590 px wide. Its height is 4 rows of 24 px plus 8 px, which is 104
    // px.
    const int labelW = 140, barW = 360, rowH = 24, valueW = 90;
    const int width = labelW + barW + valueW;
    const int height = rowH * 4 + 8;
    QString s = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                               "viewBox=\"0 0 %1 %2\" role=\"img\" aria-label=\"%3\">\n")
                    .arg(width)
                    .arg(height)
                    .arg(esc(technicianName(f)));
    int y = 4;
    for (const Bar& b : bars) {
        // The bar width is rounded to the nearest pixel. For example, 3 of a maximum of 7 gives
        // 0.4286 × 360 = 154.3, so the bar is 154 px. The value text then sits 6 px past the bar's
        // end.
        const int w = static_cast<int>(b.fraction * barW + 0.5);
        s += QStringLiteral("<text x=\"0\" y=\"%1\" font-size=\"13\" font-family=\"sans-serif\">%2</text>\n")
                 .arg(y + 16)
                 .arg(esc(b.label));
        s += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
                 .arg(labelW)
                 .arg(y + 2)
                 .arg(w)
                 .arg(rowH - 6)
                 .arg(QLatin1String(b.colour));
        s += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"13\" font-family=\"sans-serif\">%3</text>\n")
                 .arg(labelW + w + 6)
                 .arg(y + 16)
                 .arg(esc(b.value));
        y += rowH;
    }
    s += QStringLiteral("</svg>\n");
    return s;
}

} // namespace

QString reportHtml(const DayReport& r)
{
    int maxCount = 0;
    qint64 maxSeconds = 0;
    for (const TechnicianFigures& f : r.technicians) {
        // The count scale covers started, finished and reopens, which are the three counts
        // charted; pauses are not charted. Time gets its own maximum so that seconds do not
        // flatten the count bars.
        maxCount = std::max({maxCount, f.started, f.finished, f.reopens});
        maxSeconds = std::max(maxSeconds, f.seconds);
    }
    const QString title = QStringLiteral("Oficina em números: ") + dateRangeText(r);
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n");
    h += QStringLiteral("<title>%1</title>\n").arg(esc(title));
    h += QStringLiteral("<style>\nbody{font-family:sans-serif;margin:24px;color:#222}\n"
                        "h2{font-size:16px;margin:18px 0 4px}\n"
                        "table{border-collapse:collapse;margin-top:24px}\n"
                        "th,td{border:1px solid #999;padding:4px 10px}\n"
                        "td.n{text-align:right}\ntr.total td{font-weight:bold}\n</style>\n");
    h += QStringLiteral("</head>\n<body>\n<h1>%1</h1>\n").arg(esc(title));
    // With no technicians, no charts are drawn and the table holds only the TOTAL row.
    if (r.technicians.isEmpty())
        h += QStringLiteral("<p>Nenhum conserto iniciado, finalizado ou reaberto nestas datas.</p>\n");
    for (const TechnicianFigures& f : r.technicians) {
        h += QStringLiteral("<section>\n<h2>%1</h2>\n").arg(esc(technicianName(f)));
        h += chart(f, maxCount, maxSeconds);
        h += QStringLiteral("</section>\n");
    }
    h += QStringLiteral("<table>\n<thead><tr><th>Técnico</th><th>Código</th><th>Iniciados</th><th>Finalizados</th>"
                        "<th>Tempo trabalhado</th><th>Reaberturas</th><th>Pausas</th></tr></thead>\n<tbody>\n");
    // The lambda appends to h by reference. Only the name is escaped, because the code column is
    // digits or empty.
    auto row = [&](const QString& name, const QString& code, const TechnicianFigures& f, bool total) {
        h += QStringLiteral("<tr%1><td>%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td><td class=\"n\">%5</td>"
                            "<td class=\"n\">%6</td><td class=\"n\">%7</td><td class=\"n\">%8</td></tr>\n")
                 .arg(total ? QStringLiteral(" class=\"total\"") : QString(), esc(name), code,
                      QString::number(f.started), QString::number(f.finished), durationText(f.seconds),
                      QString::number(f.reopens), QString::number(f.pauses));
    };
    for (const TechnicianFigures& f : r.technicians)
        row(technicianName(f), QString::number(f.codusur), f, false);
    row(QStringLiteral("TOTAL"), QString(), r.total(), true);
    h += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return h;
}

} // namespace workshop
