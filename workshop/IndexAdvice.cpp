#include "workshop/IndexAdvice.h"

#include "data/Statement.h"
#include "workshop/BoardQueries.h"
#include "workshop/TextHelpers.h"

#include <QMap>

namespace workshop {

QString boardIndexStatement()
{
    // The invoice date first (the board's rows have none), then the status
    // (two values), then the technician: one range per status, read in
    // order, whatever the size of the history.
    return QStringLiteral("CREATE INDEX ix_pedido_quadro ON pedido (dtfatura, status, codfuncTecnico)");
}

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
    QMap<QString, QStringList> columns;
    while (indexes.next())
        columns[indexes.value(0).toString()] << indexes.value(1).toString().toLower();
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it) {
        const QStringList lead = it.value().mid(0, 2);
        if (lead.size() == 2 && lead.contains(QStringLiteral("dtfatura")) && lead.contains(QStringLiteral("status"))) {
            advice.served = true;
            advice.servingIndex = it.key();
        }
    }

    // The server's plan for the refresh as it runs.
    data::Statement plan(db, QStringLiteral("explain ") + boardAndWaitingSql());
    plan.bind(QStringLiteral("placa"), likeContainsPattern(QString()));
    plan.exec();
    while (plan.next()) {
        if (plan.value(QStringLiteral("table")).toString() != QLatin1String("pedido"))
            continue;
        advice.rowsNow = plan.value(QStringLiteral("rows")).toLongLong();
        const QString type = plan.value(QStringLiteral("type")).toString();
        const QString key = plan.value(QStringLiteral("key")).toString();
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

} // namespace workshop
