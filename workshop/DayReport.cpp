#include "workshop/DayReport.h"

#include "data/Statement.h"
#include "data/Values.h"
#include "workshop/Repair.h"
#include "workshop/RepairEvents.h"
#include "workshop/WorkedTime.h"

#include <QLocale>
#include <QHash>
#include <QMap>
#include <algorithm>
#include <limits>
#include <vector>

namespace workshop {

QString reportStartedSql()
{
    return QStringLiteral(R"(select codusur, max(usuario) usuario, count(*) iniciados
 from problemaitens
 where dtinicio between :de and :ate
 group by codusur)");
}

QString reportFinishedSql()
{
    // One row per finished repair worked on the dates, its stamps as seconds
    // of the server's wall clock (NULL without a time of day: no time, but
    // still a finish when finished on the dates).
    return QStringLiteral(R"(select codproblema, codusurFim, usuarioFim,
 dtfim between :de2 and :ate2 finalizado,
 timestampdiff(second, '1970-01-01', timestamp(dtinicio, hrinicio)) inicio,
 timestampdiff(second, '1970-01-01', timestamp(dtfim, hrfim)) fim
 from problemaitens
 where dtfim >= :de
 and (dtinicio <= :ate or dtinicio is null))");
}

QString reportEventsSql()
{
    // The pause, resume, finish and reopen rows from the day the earliest of
    // the report's repairs started up to the last date: one pass over the
    // log, whose office copy has no index these could use. Grouping them on
    // the server (one text per item), sorting them there, or matching them
    // to their problem items there each cost several times the pass itself:
    // they come as rows, are kept only for the report's repairs, and are
    // sorted and worked out here.
    return QStringLiteral(R"(select codproblema, tipo, segundos from (
 select codproblema, timestampdiff(second, '1970-01-01', timestamp(data, hora)) segundos,
 %1
 from log_sistema
 where data between :desde and :ate
 and hora is not null and codproblema is not null) eventos
 where tipo is not null)")
        .arg(repairLogKindColumn());
}

QString reportLogSql()
{
    return QStringLiteral(R"(select codusur, max(usuario) usuario,
 cast(sum(log like :reabertura) as signed) reaberturas,
 cast(sum(log like :pausa) as signed) pausas
 from log_sistema
 where data between :de and :ate
 and (log like :reabertura2 or log like :pausa2)
 group by codusur)");
}

TechnicianFigures DayReport::total() const
{
    TechnicianFigures t;
    for (const TechnicianFigures& f : technicians) {
        t.started += f.started;
        t.finished += f.finished;
        t.seconds += f.seconds;
        t.reopens += f.reopens;
        t.pauses += f.pauses;
    }
    return t;
}

DayReport readDayReport(data::Database& db, const QDate& from, const QDate& to)
{
    DayReport r;
    r.from = from;
    r.to = to;
    QMap<qint64, TechnicianFigures> byCode;
    auto figures = [&](const QVariant& code, const QVariant& login) -> TechnicianFigures& {
        TechnicianFigures& f = byCode[data::integerValue(code)];
        f.codusur = data::integerValue(code);
        const QString name = data::valueText(login);
        if (f.login.isEmpty())
            f.login = name;
        return f;
    };

    {
        data::Statement st(db, reportStartedSql());
        st.bind(QStringLiteral("de"), from).bind(QStringLiteral("ate"), to).exec();
        while (st.next())
            figures(st.value(0), st.value(1)).started = static_cast<int>(data::integerValue(st.value(2)));
    }
    {
        // The finished repairs worked on the dates, kept small by problem
        // code until their log rows are read.
        struct Finished
        {
            qint64 start = -1; // -1: no time of day, no time counted
            qint64 end = -1;
            qint64 codusur = 0;
        };
        QHash<qint64, Finished> repairs;
        {
            data::Statement st(db, reportFinishedSql());
            st.bind(QStringLiteral("de"), from)
                .bind(QStringLiteral("ate"), to)
                .bind(QStringLiteral("de2"), from)
                .bind(QStringLiteral("ate2"), to)
                .exec();
            while (st.next()) {
                TechnicianFigures& f = figures(st.value(1), st.value(2));
                if (data::integerValue(st.value(3)) != 0)
                    ++f.finished;
                const QVariant start = st.value(4);
                const QVariant end = st.value(5);
                if (data::isNullValue(start) || data::isNullValue(end))
                    continue;
                repairs.insert(data::integerValue(st.value(0)),
                               Finished{data::integerValue(start), data::integerValue(end), f.codusur});
            }
        }
        const qint64 windowFrom = wallSeconds(from, QTime(0, 0));
        const qint64 windowTo = wallSeconds(to.addDays(1), QTime(0, 0));
        std::vector<RepairEvent> events;
        auto credit = [&](const Finished& p) {
            events.push_back({p.start, RepairEventKind::Start});
            events.push_back({p.end, RepairEventKind::Finish});
            const qint64 s = workedTime(events, p.end).secondsBetween(windowFrom, windowTo);
            if (s > 0)
                byCode[p.codusur].seconds += s;
            events.clear();
        };
        struct Row
        {
            qint64 code;
            RepairEvent event;
        };
        std::vector<Row> rows;
        if (!repairs.isEmpty()) {
            qint64 earliest = std::numeric_limits<qint64>::max();
            for (const Finished& p : std::as_const(repairs))
                earliest = std::min(earliest, p.start);
            data::Statement st(db, reportEventsSql());
            st.bind(QStringLiteral("desde"), wallDate(earliest)).bind(QStringLiteral("ate"), to).exec();
            while (st.next()) {
                const qint64 code = data::integerValue(st.value(0));
                RepairEventKind kind;
                if (repairs.contains(code) && logEventKind(data::integerValue(st.value(1)), kind))
                    rows.push_back({code, {data::integerValue(st.value(2)), kind}});
            }
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.code < b.code; });
        for (size_t i = 0; i < rows.size();) {
            const qint64 code = rows[i].code;
            for (; i < rows.size() && rows[i].code == code; ++i)
                events.push_back(rows[i].event);
            credit(repairs.value(code));
            repairs.remove(code);
        }
        rows = {};
        // Repairs without a row in the log: start to finish.
        for (const Finished& p : std::as_const(repairs))
            credit(p);
    }
    {
        // The log's text starts with the action; '%' and '_' do not occur in
        // it, so the prefix is its own LIKE pattern.
        const QString reopen = QString::fromLatin1(LogReabertura) + QLatin1Char('%');
        const QString pause = QString::fromLatin1(LogPausado) + QLatin1Char('%');
        data::Statement st(db, reportLogSql());
        st.bind(QStringLiteral("de"), from)
            .bind(QStringLiteral("ate"), to)
            .bind(QStringLiteral("reabertura"), reopen)
            .bind(QStringLiteral("pausa"), pause)
            .bind(QStringLiteral("reabertura2"), reopen)
            .bind(QStringLiteral("pausa2"), pause)
            .exec();
        while (st.next()) {
            TechnicianFigures& f = figures(st.value(0), st.value(1));
            f.reopens = static_cast<int>(data::integerValue(st.value(2)));
            f.pauses = static_cast<int>(data::integerValue(st.value(3)));
        }
    }

    r.technicians = byCode.values();
    std::stable_sort(r.technicians.begin(), r.technicians.end(),
                     [](const TechnicianFigures& a, const TechnicianFigures& b) {
                         const int c = QString::localeAwareCompare(a.login, b.login);
                         return c != 0 ? c < 0 : a.codusur < b.codusur;
                     });
    return r;
}

QDate parseReportDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    return d;
}

QString durationText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// A value of a tab-separated line: its own tabs and line breaks would cut it.
QString cell(QString s)
{
    for (QChar& c : s)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return s;
}

QString line(const QString& name, const QString& code, const TechnicianFigures& f)
{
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
    return r.from == r.to ? a : a + QStringLiteral(" a ") + r.to.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

QString reportText(const DayReport& r)
{
    QString out = QStringLiteral("# relatorio\t%1\t%2\n")
                      .arg(r.from.toString(Qt::ISODate), r.to.toString(Qt::ISODate));
    out += QStringLiteral("tecnico\tcodusur\tiniciados\tfinalizados\ttempo\tsegundos\treaberturas\tpausas\n");
    for (const TechnicianFigures& f : r.technicians)
        out += line(technicianName(f), QString::number(f.codusur), f);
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
    const auto frac = [](double v, double max) { return max > 0 ? v / max : 0.0; };
    const Bar bars[] = {
        {QStringLiteral("Iniciados"), frac(f.started, maxCount), QString::number(f.started), "#1f5fa8"},
        {QStringLiteral("Finalizados"), frac(f.finished, maxCount), QString::number(f.finished), "#2e8b3a"},
        {QStringLiteral("Reaberturas"), frac(f.reopens, maxCount), QString::number(f.reopens), "#c0392b"},
        {QStringLiteral("Tempo trabalhado"), frac(static_cast<double>(f.seconds), static_cast<double>(maxSeconds)),
         durationText(f.seconds), "#d08a00"},
    };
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
    if (r.technicians.isEmpty())
        h += QStringLiteral("<p>Nenhum conserto iniciado, finalizado ou reaberto nestas datas.</p>\n");
    for (const TechnicianFigures& f : r.technicians) {
        h += QStringLiteral("<section>\n<h2>%1</h2>\n").arg(esc(technicianName(f)));
        h += chart(f, maxCount, maxSeconds);
        h += QStringLiteral("</section>\n");
    }
    h += QStringLiteral("<table>\n<thead><tr><th>Técnico</th><th>Código</th><th>Iniciados</th><th>Finalizados</th>"
                        "<th>Tempo trabalhado</th><th>Reaberturas</th><th>Pausas</th></tr></thead>\n<tbody>\n");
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
