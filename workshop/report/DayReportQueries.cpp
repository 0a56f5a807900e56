#include "workshop/report/DayReportQueries.h"

#include "data/rows/RowStream.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/repair/Repair.h"
#include "workshop/repair/RepairClock.h"
#include "workshop/repair/RepairEvents.h"

#include <algorithm>
#include <cstring>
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
    // come from the same rows, not from a second pass. Each row's text is
    // matched against the prefixes once (the kind then comes from its first
    // letters), and whether a row is on the dates is told by its date here.
    return QStringLiteral(R"(select codproblema, %1, codusur, usuario
 from log_sistema
 where data between :desde and :ate
 and %2)")
        .arg(repairLogEventColumnsWhereEvent(), repairLogEventCondition());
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
        st.bind(QStringLiteral("desde"), since).bind(QStringLiteral("ate"), to);
        data::RowStream rows(st, rowByRow);
        // On the dates: the date's text (YYYY-MM-DD) from the first date on.
        const QByteArray first = from.toString(Qt::ISODate).toLatin1();
        while (rows.next()) {
            const QByteArrayView date = rows.bytes(2);
            const auto event = repairLogEvent(rows.integer(1), wallSeconds(date, rows.bytes(3)));
            const bool onDates = date.size() >= 10 && std::memcmp(date.data(), first.constData(), 10) >= 0;
            tally.addLogRow(stamp(rows, 0), rows.integer(1), event ? std::optional(event->at) : std::nullopt, onDates,
                            rows.integer(4), rows.bytes(5));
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
