#include "workshop/report/DayReportQueries.h"

#include "data/rows/RowStream.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/repair/Repair.h"
#include "workshop/repair/RepairClock.h"
#include "workshop/repair/RepairEvents.h"

#include <algorithm>
#include <optional>

namespace workshop {

QString reportSinceSql()
{
    // The day the earliest repair with time on the dates started.
    return QStringLiteral(R"(select min(dtinicio)
 from problemaitens
 where hrinicio is not null
 and dtinicio <= :ate
 and (dtfim >= :de or dtfim is null))");
}

QString reportLogSql()
{
    // The pause, resume, finish and reopen rows from that day up to the
    // last date: one pass over the log, whose office copy has no index
    // these could use. Sorting them by problem item there costs more than
    // the pass itself: they come in the log's order, are kept in compact
    // form, and are sorted here. The reopen and pause counts of the dates
    // come from the same rows (nas_datas), not from a second pass.
    return QStringLiteral(R"(select codproblema, tipo, data, hora, data >= :de nas_datas, codusur, usuario from (
 select codproblema, codusur, usuario, %1
 from log_sistema
 where data between :desde and :ate) eventos
 where tipo is not null)")
        .arg(repairLogEventColumns());
}

QString reportRepairsSql()
{
    // Every problem item that counts for the dates, one row each, by its
    // key: started on the dates (iniciado); finished on or after the first
    // date and started by the last (conta_fim; finalizado when finished on
    // the dates); started by the last date and finished on or after the
    // first or not finished at all, under repair now or reopened
    // (trabalhado). Then its stamps, as the server wrote them.
    return QStringLiteral(R"(select codproblema, codusur, usuario, codusurFim, usuarioFim,
 dtinicio between :de and :ate iniciado,
 dtfim >= :de and (dtinicio <= :ate or dtinicio is null) conta_fim,
 dtfim between :de and :ate finalizado,
 dtinicio <= :ate and (dtfim >= :de or dtfim is null) trabalhado,
 status = 'M' and dtfim is null em_conserto,
 dtinicio, hrinicio, dtfim, hrfim
 from problemaitens
 where dtinicio between :de and :ate
 or (dtfim >= :de and (dtinicio <= :ate or dtinicio is null))
 or (dtinicio <= :ate and dtfim is null)
 order by codproblema)");
}

DayReport readDayReport(data::Database& db, const QDate& from, const QDate& to, const OpeningHours& hours,
                        std::optional<qint64> now, bool rowByRow)
{
    DayReportTally tally(from, to, hours, now.value_or(0));
    QDate since = from;
    {
        data::Statement st(db, reportSinceSql());
        st.bind(QStringLiteral("de"), from).bind(QStringLiteral("ate"), to).exec();
        if (st.next() && !data::isNullValue(st.value(0)))
            since = std::min(since, data::dateValue(st.value(0)));
    }
    const auto stamp = [](const data::RowStream& rows, int column) {
        return rows.isNull(column) ? std::nullopt : std::optional<qint64>(rows.integer(column));
    };
    {
        data::Statement st(db, reportLogSql());
        st.bind(QStringLiteral("desde"), since).bind(QStringLiteral("de"), from).bind(QStringLiteral("ate"), to);
        data::RowStream rows(st, rowByRow);
        while (rows.next()) {
            const auto event = repairLogEvent(rows.integer(1), wallSeconds(rows.bytes(2), rows.bytes(3)));
            tally.addLogRow(stamp(rows, 0), rows.integer(1), event ? std::optional(event->at) : std::nullopt,
                            rows.integer(4) != 0, rows.integer(5), rows.bytes(6));
        }
    }
    // Open repairs count up to the server's moment as the terminal's clock
    // knows it (workstation clock and the offset measured at the
    // connection; the fixed moment of the README's pictures too).
    if (!now) {
        const QDateTime serverMoment = serverNow(db);
        tally.setNow(wallSeconds(serverMoment.date(), serverMoment.time()));
    }
    {
        data::Statement st(db, reportRepairsSql());
        st.bind(QStringLiteral("de"), from).bind(QStringLiteral("ate"), to);
        data::RowStream rows(st, rowByRow);
        DayReportTally::Repair r;
        while (rows.next()) {
            r.codproblema = rows.integer(0);
            r.codusur = rows.integer(1);
            r.login = rows.bytes(2);
            r.codusurFim = rows.integer(3);
            r.loginFim = rows.bytes(4);
            r.started = rows.integer(5) != 0;
            r.finishedSet = rows.integer(6) != 0;
            r.finishedOnDates = rows.integer(7) != 0;
            r.worked = rows.integer(8) != 0;
            r.underRepair = rows.integer(9) != 0;
            const RepairStamps stamps = repairStamps(rows.bytes(10), rows.bytes(11), rows.bytes(12), rows.bytes(13));
            r.start = stamps.start;
            r.end = stamps.finish;
            tally.addRepair(r);
        }
    }
    return tally.result();
}

} // namespace workshop
