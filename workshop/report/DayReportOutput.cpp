/*
 * Renders a DayReport in two forms. The first is tab-separated text: '#' lines give the range, the
 * opening hours and the column notes, followed by a header row, one line per technician and a
 * TOTAL line. The second is an HTML page with one SVG bar chart per technician, a table of the
 * same figures and the column notes as a definition list. Both forms take their notes from
 * reportColumnNotes and use the same placeholder name for codes with no login. Charts share maxima
 * computed over all technicians, so their bars compare.
 */
#include "workshop/report/DayReportOutput.h"

#include "workshop/TextHelpers.h"

#include <QStringList>
#include <algorithm>
#include <iterator>

namespace workshop {

namespace {

// A value of a tab-separated line: its own tabs and line breaks would cut it.
QString cell(QString s)
{
    // Only names pass through this function. Codes and numbers never contain tabs or line breaks.
    for (QChar& c : s)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return s;
}

QString line(const QString& name, const QString& code, const TechnicianFigures& f)
{
    // Twelve fields in the order of the header row. Each time figure appears twice, once as
    // durationText and once as raw seconds.
    return QStringList{cell(name),
                       code,
                       QString::number(f.started),
                       QString::number(f.finished),
                       durationText(f.seconds),
                       QString::number(f.seconds),
                       QString::number(f.reopens),
                       QString::number(f.pauses),
                       durationText(f.openSeconds),
                       QString::number(f.openSeconds),
                       durationText(f.openUnion),
                       QString::number(f.openUnion)}
               .join(QLatin1Char('\t'))
        + QLatin1Char('\n');
}

QString technicianName(const TechnicianFigures& f)
{
    // A code with no login shows a placeholder instead of an empty cell or heading.
    return f.login.isEmpty() ? QStringLiteral("(sem usuário)") : f.login;
}

QString dateRangeText(const DayReport& r)
{
    const QString a = r.from.toString(QStringLiteral("dd/MM/yyyy"));
    // A single date shows alone; a range shows "from a to".
    return r.from == r.to ? a : a + QStringLiteral(" a ") + r.to.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

QList<ReportColumnNote> reportColumnNotes(const DayReport& r)
{
    // Each note holds three things: the column names as in the text header (paired columns joined
    // by a comma), the heading used in the HTML list, and the explanation. Only the opening-hours
    // note takes the opening-hours text.
    return {
        {QStringLiteral("iniciados"), QStringLiteral("Iniciados"),
         QStringLiteral("consertos iniciados nas datas, de quem os iniciou")},
        {QStringLiteral("finalizados"), QStringLiteral("Finalizados"),
         QStringLiteral("consertos finalizados nas datas, de quem os finalizou")},
        {QStringLiteral("tempo, segundos"), QStringLiteral("Tempo trabalhado"),
         QStringLiteral("tempo trabalhado nas datas, a qualquer hora, só nos consertos já finalizados (nas datas ou "
                        "depois), de quem os finalizou; consertos ainda abertos não contam, e consertos ao mesmo "
                        "tempo somam cada um")},
        {QStringLiteral("reaberturas"), QStringLiteral("Reaberturas"),
         QStringLiteral("reaberturas de conserto nas datas, de quem reabriu")},
        {QStringLiteral("pausas"), QStringLiteral("Pausas"), QStringLiteral("pausas de conserto nas datas, de quem pausou")},
        {QStringLiteral("tempo_expediente, segundos_expediente"), QStringLiteral("No expediente (soma)"),
         QStringLiteral("tempo trabalhado nas datas dentro do expediente (%1), em todos os consertos que o técnico "
                        "iniciou: finalizados nas datas, finalizados depois ou ainda abertos (até a hora do "
                        "relatório); cada dia conta o que nele se trabalhou, sem as pausas; consertos ao mesmo "
                        "tempo somam cada um")
             .arg(r.openingHours)},
        {QStringLiteral("tempo_sem_sobreposicao, segundos_sem_sobreposicao"),
         QStringLiteral("No expediente (sem sobreposição)"),
         QStringLiteral("o mesmo tempo, com os consertos que correram ao mesmo tempo contados uma vez só: o tempo em "
                        "que o técnico tinha ao menos um conserto em andamento")},
        {QStringLiteral("TOTAL"), QStringLiteral("TOTAL"), QStringLiteral("a soma das linhas dos técnicos")},
    };
}

QString reportText(const DayReport& r)
{
    // The first line carries both dates in ISO form, separated by tabs.
    QString out = QStringLiteral("# relatorio\t%1\t%2\n")
                      .arg(r.from.toString(Qt::ISODate), r.to.toString(Qt::ISODate));
    out += QStringLiteral("# expediente\t%1\n").arg(r.openingHours);
    // Notes are written as '#' lines so the table rows stay uniform.
    for (const ReportColumnNote& n : reportColumnNotes(r))
        out += QStringLiteral("# %1\t%2\n").arg(n.columns, n.text);
    out += QStringLiteral("tecnico\tcodusur\tiniciados\tfinalizados\ttempo\tsegundos\treaberturas\tpausas"
                          "\ttempo_expediente\tsegundos_expediente\ttempo_sem_sobreposicao\tsegundos_sem_sobreposicao\n");
    for (const TechnicianFigures& f : r.technicians)
        out += line(technicianName(f), QString::number(f.codusur), f);
    // The TOTAL line comes from DayReport::total() with an empty code.
    out += line(QStringLiteral("TOTAL"), QString(), r.total());
    return out;
}

namespace {

QString esc(const QString& s)
{
    // Escapes logins, labels and notes before they enter HTML or SVG text.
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
    // A zero maximum gives a fraction of 0, and so an empty bar, rather than a division by zero.
    const auto frac = [](double v, double max) { return max > 0 ? v / max : 0.0; };
    // Count bars scale against maxCount. Both time bars scale against maxSeconds, and the
    // opening-hours bar shows openUnion.
    const Bar bars[] = {
        {QStringLiteral("Iniciados"), frac(f.started, maxCount), QString::number(f.started), "#1f5fa8"},
        {QStringLiteral("Finalizados"), frac(f.finished, maxCount), QString::number(f.finished), "#2e8b3a"},
        {QStringLiteral("Reaberturas"), frac(f.reopens, maxCount), QString::number(f.reopens), "#c0392b"},
        {QStringLiteral("Tempo trabalhado"), frac(static_cast<double>(f.seconds), static_cast<double>(maxSeconds)),
         durationText(f.seconds), "#d08a00"},
        {QStringLiteral("No expediente"), frac(static_cast<double>(f.openUnion), static_cast<double>(maxSeconds)),
         durationText(f.openUnion), "#6a3d9a"},
    };
    // Layout: width 140 + 360 + 90 = 590; height 24 * 5 + 8 = 128 for the five bars.
    const int labelW = 140, barW = 360, rowH = 24, valueW = 90;
    const int width = labelW + barW + valueW;
    const int height = rowH * int(std::size(bars)) + 8;
    QString s = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                               "viewBox=\"0 0 %1 %2\" role=\"img\" aria-label=\"%3\">\n")
                    .arg(width)
                    .arg(height)
                    .arg(esc(technicianName(f)));
    int y = 4;
    for (const Bar& b : bars) {
        // Rounds to whole pixels. The technician holding the maximum gets the full 360.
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
        // The value is drawn 6 pixels past the end of the bar, so it moves with the bar's length.
        s += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"13\" font-family=\"sans-serif\">%3</text>\n")
                 .arg(labelW + w + 6)
                 .arg(y + 16)
                 .arg(esc(b.value));
        // Rows start at y = 4 and step down by 24.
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
        // Maxima come from the technicians alone, not the total, so the largest technician fills
        // its bar.
        maxCount = std::max({maxCount, f.started, f.finished, f.reopens});
        maxSeconds = std::max({maxSeconds, f.seconds, f.openUnion});
    }
    const QString title = QStringLiteral("Oficina em números: ") + dateRangeText(r);
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n");
    h += QStringLiteral("<title>%1</title>\n").arg(esc(title));
    h += QStringLiteral("<style>\nbody{font-family:sans-serif;margin:24px;color:#222}\n"
                        "h2{font-size:16px;margin:18px 0 4px}\n"
                        "table{border-collapse:collapse;margin-top:24px}\n"
                        "th,td{border:1px solid #999;padding:4px 10px}\n"
                        "td.n{text-align:right;white-space:nowrap}\ntr.total td{font-weight:bold}\n</style>\n");
    h += QStringLiteral("</head>\n<body>\n<h1>%1</h1>\n").arg(esc(title));
    h += QStringLiteral("<p>Expediente: %1</p>\n").arg(esc(r.openingHours));
    // An empty report still gets the table, with only the TOTAL row.
    if (r.technicians.isEmpty())
        h += QStringLiteral("<p>Nenhum conserto iniciado, finalizado ou reaberto nestas datas.</p>\n");
    for (const TechnicianFigures& f : r.technicians) {
        h += QStringLiteral("<section>\n<h2>%1</h2>\n").arg(esc(technicianName(f)));
        h += chart(f, maxCount, maxSeconds);
        h += QStringLiteral("</section>\n");
    }
    h += QStringLiteral("<table>\n<thead><tr><th>Técnico</th><th>Código</th><th>Iniciados</th><th>Finalizados</th>"
                        "<th>Tempo trabalhado</th><th>Reaberturas</th><th>Pausas</th>"
                        "<th>No expediente (soma)</th><th>No expediente (sem sobreposição)</th></tr></thead>\n<tbody>\n");
    // The HTML table shows the durations only, without the raw-seconds columns of the text output.
    auto row = [&](const QString& name, const QString& code, const TechnicianFigures& f, bool total) {
        h += QStringLiteral("<tr%1><td>%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td><td class=\"n\">%5</td>"
                            "<td class=\"n\">%6</td><td class=\"n\">%7</td><td class=\"n\">%8</td>")
                 .arg(total ? QStringLiteral(" class=\"total\"") : QString(), esc(name), code,
                      QString::number(f.started), QString::number(f.finished), durationText(f.seconds),
                      QString::number(f.reopens), QString::number(f.pauses));
        // Adds the two opening-hours columns, the sum and the union, closing the row.
        h += QStringLiteral("<td class=\"n\">%1</td><td class=\"n\">%2</td></tr>\n")
                 .arg(durationText(f.openSeconds), durationText(f.openUnion));
    };
    for (const TechnicianFigures& f : r.technicians)
        row(technicianName(f), QString::number(f.codusur), f, false);
    // The total row is marked bold by the tr.total style.
    row(QStringLiteral("TOTAL"), QString(), r.total(), true);
    h += QStringLiteral("</tbody>\n</table>\n<h2>O que cada coluna conta</h2>\n<dl>\n");
    for (const ReportColumnNote& n : reportColumnNotes(r))
        h += QStringLiteral("<dt>%1</dt><dd>%2</dd>\n").arg(esc(n.htmlColumns), esc(n.text));
    h += QStringLiteral("</dl>\n</body>\n</html>\n");
    return h;
}

} // namespace workshop
