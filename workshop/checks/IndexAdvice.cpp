/*
 * Works out the index advice that --check gives and only reads the database: catalog queries on
 * information_schema.statistics, EXPLAIN plans and row counts. For the board, adviseBoardIndex
 * looks at the catalog and then at the server's plan for the refresh, and counts the rows the
 * advised index would reach only when neither shows a serving index. For the history, one fixed
 * table of entries drives both historyIndexStatements and adviseHistoryIndexes, so both lists come
 * out in the same order. Each entry carries its CREATE statement, a sample read to EXPLAIN and a
 * query for the average number of rows per value.
 */
#include "workshop/checks/IndexAdvice.h"

#include "data/rows/Statement.h"
#include "workshop/board/BoardQueries.h"
#include "workshop/TextHelpers.h"

#include <QDate>
#include <QMap>

namespace workshop {

QString boardIndexStatement()
{
    // The invoice date first (the board's rows have none), then the status
    // (two values), then the technician: one range per status, read in
    // order, whatever the size of the history.
    return QStringLiteral("CREATE INDEX ix_pedido_quadro ON pedido (dtfatura, status, codfuncTecnico)");
}

// The catalog is checked first and the plan second. A serving index found in the catalog is never
// replaced by the plan's key. rowsWithIndex is counted only when nothing serves, so otherwise it
// stays -1.
IndexAdvice adviseBoardIndex(data::Database& db)
{
    IndexAdvice advice;
    advice.createStatement = boardIndexStatement();

    // An index that leads with the invoice date and the status, in either
    // order, serves, whatever the optimiser picks on a small table.
    data::Statement indexes(db, QStringLiteral(R"(select index_name, column_name
from information_schema.statistics
where table_schema = database() and table_name = 'pedido'
order by index_name, seq_in_index)"));
    indexes.exec();
    // Keyed by index name, with columns in seq_in_index order because of the ORDER BY. They are
    // lower-cased so the comparison below ignores the server's case. When several indexes qualify,
    // the last in name order becomes servingIndex.
    QMap<QString, QStringList> columns;
    while (indexes.next())
        columns[indexes.value(0).toString()] << indexes.value(1).toString().toLower();
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it) {
        // The first two columns. An index on (status, dtfatura, codfuncTecnico) gives [status,
        // dtfatura] and serves. An index on (dtfatura) alone gives a single entry and fails the
        // size test.
        const QStringList lead = it.value().mid(0, 2);
        if (lead.size() == 2 && lead.contains(QStringLiteral("dtfatura")) && lead.contains(QStringLiteral("status"))) {
            advice.served = true;
            advice.servingIndex = it.key();
        }
    }

    // The server's plan for the refresh as it runs.
    data::Statement plan(db, QStringLiteral("explain ") + boardAndWaitingSql());
    // The refresh statement has a :placa parameter, and it must be bound before EXPLAIN can run.
    plan.bind(QStringLiteral("placa"), likeContainsPattern(QString()));
    plan.exec();
    while (plan.next()) {
        // Plan rows for the other tables of the statement are skipped. If pedido shows up on
        // several plan rows, the last one's estimate is kept.
        if (plan.value(QStringLiteral("table")).toString() != QLatin1String("pedido"))
            continue;
        advice.rowsNow = plan.value(QStringLiteral("rows")).toLongLong();
        const QString type = plan.value(QStringLiteral("type")).toString();
        const QString key = plan.value(QStringLiteral("key")).toString();
        // The plan counts as served only when pedido is not fully scanned (type ALL), some key is
        // used, and that key is not the primary key.
        if (!advice.served && type != QLatin1String("ALL") && !key.isEmpty()
            && key.compare(QLatin1String("PRIMARY"), Qt::CaseInsensitive) != 0) {
            advice.served = true;
            advice.servingIndex = key;
        }
    }

    // What the advised index would read: the rows that meet its conditions.
    if (!advice.served) {
        data::Statement reach(db, QStringLiteral(R"(select count(*) from pedido
where pedido.dtfatura is null and pedido.status IN ('I','A'))"));
        reach.exec();
        if (reach.next())
            advice.rowsWithIndex = reach.value(0).toLongLong();
    }
    return advice;
}

namespace {

// One row of the fixed advice table. create, probe and perValue are read as Latin-1, while purpose
// holds accented text and is read as UTF-8.
struct HistoryIndex
{
    const char* table;
    const char* column;
    const char* purpose;
    const char* create;
    // One read as the terminal makes it, for EXPLAIN (:v is a value of the column).
    const char* probe;
    // How many rows one value of the column has, on average.
    const char* perValue;
};

// Each perValue query divides by greatest(..., 1), so an empty table gives 0 instead of a division
// by zero. The problemaitens status entry averages over distinct (status, codusur) pairs among
// rows with status 'M'.
const HistoryIndex kHistoryIndexes[] = {
    {"log_sistema", "codproblema",
     "o relógio e os botões da tela de trabalho, a pausa e a retomada, o lembrete do login e o \"pausado\" do quadro",
     "CREATE INDEX ix_log_sistema_problema ON log_sistema (codproblema)",
     "select codlog from log_sistema where codproblema = :v",
     "select count(*) / greatest(count(distinct codproblema), 1) from log_sistema where codproblema is not null"},
    {"log_sistema", "data", "o relatório do dia (--report)",
     "CREATE INDEX ix_log_sistema_data ON log_sistema (data)",
     "select codlog from log_sistema where data = :v",
     "select count(*) / greatest(count(distinct data), 1) from log_sistema where data is not null"},
    {"solicitacaoitens", "numped", "as contagens de peças de cada painel do quadro e a conferência do FINALIZAR",
     "CREATE INDEX ix_solicitacaoitens_pedido ON solicitacaoitens (numped, codproblema)",
     "select codsolicitacao from solicitacaoitens where numped = :v",
     "select count(*) / greatest(count(distinct numped), 1) from solicitacaoitens where numped is not null"},
    {"solicitacaoitens", "codproblema", "a tela de solicitação de peças",
     "CREATE INDEX ix_solicitacaoitens_problema ON solicitacaoitens (codproblema)",
     "select codsolicitacao from solicitacaoitens where codproblema = :v",
     "select count(*) / greatest(count(distinct codproblema), 1) from solicitacaoitens where codproblema is not null"},
    {"problemaitens", "status", "o lembrete de consertos esquecidos no login",
     "CREATE INDEX ix_problemaitens_situacao ON problemaitens (status, codusur)",
     "select codproblema from problemaitens where status = 'M' and codusur = :v",
     "select count(*) / greatest(count(distinct status, codusur), 1) from problemaitens where status = 'M'"},
    {"problemaitens", "dtinicio", "os consertos iniciados no relatório do dia (--report)",
     "CREATE INDEX ix_problemaitens_inicio ON problemaitens (dtinicio)",
     "select codproblema from problemaitens where dtinicio = :v",
     "select count(*) / greatest(count(distinct dtinicio), 1) from problemaitens where dtinicio is not null"},
    {"pedido", "placa", "o histórico do veículo (as outras O.S. da placa) na tela de problemas",
     "CREATE INDEX ix_pedido_placa ON pedido (placa)",
     "select numped from pedido where placa = :v",
     "select count(*) / greatest(count(distinct placa), 1) from pedido where placa is not null"},
    {"problemaitens", "dtfim", "os consertos finalizados no relatório do dia (--report)",
     "CREATE INDEX ix_problemaitens_fim ON problemaitens (dtfim)",
     "select codproblema from problemaitens where dtfim = :v",
     "select count(*) / greatest(count(distinct dtfim), 1) from problemaitens where dtfim is not null"},
};

} // namespace

QStringList historyIndexStatements()
{
    QStringList out;
    for (const HistoryIndex& h : kHistoryIndexes)
        out << QString::fromLatin1(h.create);
    return out;
}

QList<HistoryIndexAdvice> adviseHistoryIndexes(data::Database& db)
{
    // The first column of every index of the tables concerned.
    data::Statement indexes(db, QStringLiteral(R"(select table_name, index_name, column_name
from information_schema.statistics
where table_schema = database()
and table_name in ('log_sistema', 'solicitacaoitens', 'problemaitens', 'pedido')
and seq_in_index = 1)"));
    indexes.exec();
    // Only seq_in_index = 1 is read, so each key names an index's leading column. When two indexes
    // lead with the same column, the later insert replaces the earlier one.
    QMap<QString, QString> leading; // "table/column" -> index
    while (indexes.next())
        leading.insert(indexes.value(0).toString().toLower() + u'/' + indexes.value(2).toString().toLower(),
                       indexes.value(1).toString());

    QList<HistoryIndexAdvice> out;
    for (const HistoryIndex& h : kHistoryIndexes) {
        HistoryIndexAdvice a;
        a.table = QString::fromLatin1(h.table);
        a.column = QString::fromLatin1(h.column);
        a.purpose = QString::fromUtf8(h.purpose);
        a.createStatement = QString::fromLatin1(h.create);
        // The table constants are already lower case, so only the column needs lowering to match
        // the keys built from the catalog.
        const QString key = a.table + u'/' + a.column.toLower();
        a.served = leading.contains(key);
        a.servingIndex = leading.value(key);
        data::Statement plan(db, QStringLiteral("explain ") + QString::fromLatin1(h.probe));
        // The sample value follows the column's type. "data" or any dt… column gets today's date,
        // placa gets a fixed plate text, and every other column gets 0. For example, dtinicio gets
        // a date and codproblema gets 0.
        const bool date = a.column == QLatin1String("data") || a.column.startsWith(QLatin1String("dt"));
        // A plate is text: compared with a number, no index would serve it.
        const bool text = a.column == QLatin1String("placa");
        plan.bind(QStringLiteral("v"), date ? QVariant(QDate::currentDate())
                                            : text ? QVariant(QStringLiteral("ABC1D23")) : QVariant(0));
        plan.exec();
        // Only the first plan row is read. rowsNow stays -1 if the plan returns nothing.
        if (plan.next())
            a.rowsNow = plan.value(QStringLiteral("rows")).toLongLong();
        if (!a.served) {
            data::Statement per(db, QString::fromLatin1(h.perValue));
            per.exec();
            if (per.next())
                a.rowsWithIndex = qMax<qint64>(1, qRound64(per.value(0).toDouble()));
        }
        out << a;
    }
    return out;
}

} // namespace workshop
