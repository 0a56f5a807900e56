#include "workshop/DayReportQueries.h"

#include "data/Statement.h"
#include "data/Values.h"
#include "workshop/Repair.h"
#include "workshop/RepairClock.h"
#include "workshop/RepairEvents.h"

#include <optional>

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

QString reportWorkedSql()
{
    // Every repair with work on the dates: started by the last date, and
    // finished on or after the first or not finished at all (under repair
    // now, or reopened).
    return QStringLiteral(R"(select codproblema, codusur, usuario,
 status = 'M' and dtfim is null em_conserto,
 timestampdiff(second, '1970-01-01', timestamp(dtinicio, hrinicio)) inicio,
 timestampdiff(second, '1970-01-01', timestamp(dtfim, hrfim)) fim
 from problemaitens
 where dtinicio <= :ate
 and (dtfim >= :de or dtfim is null))");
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

DayReport readDayReport(data::Database& db, const QDate& from, const QDate& to, const OpeningHours& hours,
                        std::optional<qint64> now)
{
    DayReportTally tally(from, to, hours, now.value_or(0));
    // NULL stamps: no time of day, no time counted.
    const auto stamp = [](const QVariant& v) {
        return data::isNullValue(v) ? std::nullopt : std::optional<qint64>(data::integerValue(v));
    };
    {
        data::Statement st(db, reportStartedSql());
        st.bind(QStringLiteral("de"), from).bind(QStringLiteral("ate"), to).exec();
        while (st.next())
            tally.addStarted(data::integerValue(st.value(0)), data::valueText(st.value(1)),
                             static_cast<int>(data::integerValue(st.value(2))));
    }
    {
        data::Statement st(db, reportFinishedSql());
        st.bind(QStringLiteral("de"), from)
            .bind(QStringLiteral("ate"), to)
            .bind(QStringLiteral("de2"), from)
            .bind(QStringLiteral("ate2"), to)
            .exec();
        while (st.next())
            tally.addFinished(data::integerValue(st.value(0)), data::integerValue(st.value(1)),
                              data::valueText(st.value(2)), data::integerValue(st.value(3)) != 0,
                              stamp(st.value(4)), stamp(st.value(5)));
    }
    {
        data::Statement st(db, reportWorkedSql());
        st.bind(QStringLiteral("de"), from).bind(QStringLiteral("ate"), to).exec();
        // Open repairs count up to the server's moment as the terminal's
        // clock knows it (workstation clock and the offset measured at the
        // connection; the fixed moment of the README's pictures too).
        if (!now) {
            const QDateTime serverMoment = serverNow(db);
            tally.setNow(wallSeconds(serverMoment.date(), serverMoment.time()));
        }
        while (st.next()) {
            tally.addWorked(data::integerValue(st.value(0)), data::integerValue(st.value(1)),
                            data::valueText(st.value(2)), data::integerValue(st.value(3)) != 0, stamp(st.value(4)),
                            stamp(st.value(5)));
        }
    }
    if (const QDate since = tally.eventsSince(); since.isValid()) {
        data::Statement st(db, reportEventsSql());
        st.bind(QStringLiteral("desde"), since).bind(QStringLiteral("ate"), to).exec();
        while (st.next())
            tally.addEvent(data::integerValue(st.value(0)), data::integerValue(st.value(1)),
                           data::integerValue(st.value(2)));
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
        while (st.next())
            tally.addLogCounts(data::integerValue(st.value(0)), data::valueText(st.value(1)),
                               static_cast<int>(data::integerValue(st.value(2))),
                               static_cast<int>(data::integerValue(st.value(3))));
    }
    return tally.result();
}

} // namespace workshop
