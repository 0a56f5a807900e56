#include "workshop/board/BoardCounts.h"

#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/repair/RepairEvents.h"

#include <QStringList>

#include <algorithm>

namespace workshop {

namespace {

// The numbers go in lists of fewer than a thousand: MariaDB turns a longer
// IN list into a join with a table of the values and then reads the whole
// of problemaitens and sorts it, where shorter lists ORed together are
// looked up through the index on the order.
QString inLists(const QString& column, int orders)
{
    constexpr int kPerList = 999;
    QStringList lists;
    for (int first = 0; first < orders; first += kPerList) {
        QStringList names;
        for (int i = first; i < std::min(orders, first + kPerList); ++i)
            names << QStringLiteral(":n%1").arg(i);
        lists << column + QStringLiteral(" in (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return QLatin1Char('(') + lists.join(QStringLiteral("\nor ")) + QLatin1Char(')');
}

} // namespace

QString underRepairSql(int orders)
{
    return QStringLiteral(R"(select numped, codproblema from problemaitens
where %1
and status = 'M'
and dtfim is null)")
        .arg(inLists(QStringLiteral("numped"), orders));
}

QString boardCountsSql(int orders)
{
    // The derived table is grouped by its key so the server materialises it
    // (one pass over solicitacaoitens, which has no index on the order) and
    // probes it by (numped, codproblema) instead of rescanning it per row.
    // A refusal counts from its decision stamp, or from the request's own
    // stamp when the office left the decision undated; only refusals at or
    // after the start of their problem item's repair are counted.
    static const QString sql = QStringLiteral(R"(select STRAIGHT_JOIN problemaitens.numped,
count(distinct problemaitens.codproblema) problemas,
count(distinct case when problemaitens.dtfim is not null then problemaitens.codproblema end) concluidos,
count(distinct case when solicitacoes.status = 'P' then solicitacoes.codsolicitacao end) aguardando,
count(distinct case when solicitacoes.status = 'R'
  and solicitacoes.quando >= timestamp(problemaitens.dtinicio, ifnull(problemaitens.hrinicio, '00:00:00'))
  then solicitacoes.codsolicitacao end) recusadas
from problemaitens
left join (select codsolicitacao, numped, codproblema, status,
  case when dtApv is not null then timestamp(dtApv, ifnull(hrApv, '00:00:00'))
  else timestamp(dtsolicitacao, ifnull(hrsolicitacao, '00:00:00')) end quando
  from solicitacaoitens
  where status in ('P', 'R')
  and %1
  group by codsolicitacao) solicitacoes
  on solicitacoes.numped = problemaitens.numped and solicitacoes.codproblema = problemaitens.codproblema
where %2
group by problemaitens.numped)");
    return sql.arg(inLists(QStringLiteral("numped"), orders), inLists(QStringLiteral("problemaitens.numped"), orders));
}

QHash<qint64, OrderCounts> readBoardCounts(data::Database& db, const QList<qint64>& orders,
                                           RepairLogFollower* follower)
{
    QHash<qint64, OrderCounts> out;
    if (orders.isEmpty())
        return out;
    data::Statement st(db, boardCountsSql(static_cast<int>(orders.size())));
    for (int i = 0; i < orders.size(); ++i)
        st.bind(QStringLiteral(":n%1").arg(i), orders.at(i));
    st.exec();
    while (st.next()) {
        OrderCounts c;
        c.problems = static_cast<int>(data::integerValue(st.value(1)));
        c.finished = static_cast<int>(data::integerValue(st.value(2)));
        c.pending = static_cast<int>(data::integerValue(st.value(3)));
        c.refused = static_cast<int>(data::integerValue(st.value(4)));
        out.insert(data::integerValue(st.value(0)), c);
    }

    // Which of the orders' repairs are paused: the log is read only for the
    // items under repair.
    data::Statement running(db, underRepairSql(static_cast<int>(orders.size())));
    for (int i = 0; i < orders.size(); ++i)
        running.bind(QStringLiteral(":n%1").arg(i), orders.at(i));
    running.exec();
    QList<std::pair<qint64, qint64>> items; // order, problem item
    QList<qint64> codes;
    while (running.next()) {
        items.append({data::integerValue(running.value(0)), data::integerValue(running.value(1))});
        codes << items.back().second;
    }
    if (items.isEmpty())
        return out;
    const auto logEvents = follower ? follower->events(db, codes) : readRepairLogEvents(db, codes);
    for (const auto& [order, code] : items) {
        auto it = out.find(order);
        if (it == out.end())
            continue;
        ++it->underRepair;
        if (pausedByLog(logEvents.value(code)))
            ++it->paused;
    }
    return out;
}

QString finishedText(const OrderCounts& c)
{
    if (c.problems <= 0)
        return {};
    return QStringLiteral("%1/%2 concluídos").arg(c.finished).arg(c.problems);
}

QString pendingText(const OrderCounts& c)
{
    if (c.pending <= 0)
        return {};
    return c.pending == 1 ? QStringLiteral("1 peça aguardando")
                          : QStringLiteral("%1 peças aguardando").arg(c.pending);
}

QString refusedText(const OrderCounts& c)
{
    if (c.refused <= 0)
        return {};
    return c.refused == 1 ? QStringLiteral("1 peça recusada") : QStringLiteral("%1 peças recusadas").arg(c.refused);
}

} // namespace workshop

namespace workshop {

QString pausedText(const OrderCounts& c)
{
    return c.paused > 0 && c.paused == c.underRepair ? QStringLiteral("pausado") : QString();
}

std::optional<QHash<qint64, OrderCounts>>
readBoardCountsUnlessRefused(data::Database& db, const QList<qint64>& orders, RepairLogFollower* follower,
                             const std::function<void(const data::DbError&)>& refused)
{
    try {
        return readBoardCounts(db, orders, follower);
    } catch (const data::DbError& e) {
        if (e.connectionLost() || !db.isOpen())
            throw;
        if (refused)
            refused(e);
        return std::nullopt;
    }
}

} // namespace workshop
