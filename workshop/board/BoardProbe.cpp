#include "workshop/board/BoardProbe.h"

#include "data/connection/DbError.h"
#include "data/rows/RowReader.h"
#include "data/rows/Statement.h"

#include <QStringList>

namespace workshop {

namespace {

// When no commit can carry the change time `stamp` any more.
QDateTime settledAfter(const QDateTime& stamp)
{
    return stamp.addMSecs(1000 + BoardMark::StampLagMs);
}

} // namespace

const QStringList& boardProbeTables()
{
    static const QStringList tables{QStringLiteral("pedido"),     QStringLiteral("problemaitens"),
                                    QStringLiteral("solicitacaoitens"), QStringLiteral("log_sistema"),
                                    QStringLiteral("cadcliente"), QStringLiteral("cadfunc"),
                                    QStringLiteral("cadmoeda")};
    return tables;
}

QString boardMarkSql()
{
    // Every change time by schema and table name, both given as constants,
    // so that the server opens that one table's entry and lists nothing (an
    // IN list of names would list the whole schema). The log's newest key
    // comes from the end of its primary key. The log's change time is asked
    // too: a row whose key is below the newest one may commit later, and
    // the office may empty the log (its newest key then goes down, or away).
    return QStringLiteral(R"(select now(6) agora, connection_id() sessao,
 (select max(codlog) from log_sistema) ultimo_log,
 (select update_time from information_schema.tables where table_schema = database() and table_name = 'pedido') pedido,
 (select update_time from information_schema.tables where table_schema = database() and table_name = 'problemaitens') problemaitens,
 (select update_time from information_schema.tables where table_schema = database() and table_name = 'solicitacaoitens') solicitacaoitens,
 (select update_time from information_schema.tables where table_schema = database() and table_name = 'log_sistema') log_sistema,
 (select update_time from information_schema.tables where table_schema = database() and table_name = 'cadcliente') cadcliente,
 (select update_time from information_schema.tables where table_schema = database() and table_name = 'cadfunc') cadfunc,
 (select update_time from information_schema.tables where table_schema = database() and table_name = 'cadmoeda') cadmoeda)");
}

data::Statement boardMarkStatement(data::Database& db)
{
    return data::Statement(db, boardMarkSql());
}

BoardMark readBoardMark(data::Statement& ran)
{
    QStringList fields;
    data::Rows rows;
    data::RowReader::readAll(ran, fields, rows);
    if (rows.size() != 1)
        throw data::DbError(QStringLiteral("resposta inesperada à consulta de mudanças do quadro"));
    return boardMarkFromRow(rows.front());
}

BoardMark boardMarkFromRow(const QVector<QVariant>& row)
{
    if (row.size() != 3 + boardProbeTables().size())
        throw data::DbError(QStringLiteral("resposta inesperada à consulta de mudanças do quadro"));
    BoardMark mark;
    mark.serverNow = row.at(0).toDateTime();
    mark.session = row.at(1).toLongLong();
    for (qsizetype i = 2; i < row.size(); ++i) {
        mark.values << row.at(i);
        if (i >= 3 && !row.at(i).isNull()) {
            const QDateTime at = row.at(i).toDateTime();
            if (at.isValid() && (!mark.newest.isValid() || at > mark.newest))
                mark.newest = at;
        }
    }
    mark.recent = mark.newest.isValid()
        && (!mark.serverNow.isValid() || mark.serverNow < settledAfter(mark.newest));
    return mark;
}

void BoardProbeRule::setBaseline(const BoardMark& mark)
{
    m_baseline = mark;
    m_hasBaseline = true;
}

bool BoardProbeRule::needsRefresh(const BoardMark& probe) const
{
    if (!m_hasBaseline)
        return true;
    if (!(probe == m_baseline))
        return true;
    // Read in the second of the newest change (or within the stamp's lag
    // after it): another change after the read may carry the same time. Once
    // that second is over, one more read settles it.
    return m_baseline.recent && probe.serverNow.isValid() && probe.serverNow >= settledAfter(m_baseline.newest);
}

void askCurrentChangeTimes(data::Database& db)
{
    try {
        data::Statement(db, QStringLiteral("set session information_schema_stats_expiry = 0")).exec();
    } catch (const data::DbError& e) {
        // Unknown variable (MariaDB, older MySQL): their answer is current.
        if (e.connectionLost() || !db.isOpen())
            throw;
    }
}

} // namespace workshop
