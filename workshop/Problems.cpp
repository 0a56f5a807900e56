/*
 * Builds the SQL text of the service-order screen's problem items, a vehicle's other orders, its
 * item history and a single problem item. Each function only returns text whose named parameters
 * the caller binds; most of the statements are joined line by line from a QStringList.
 */
#include "workshop/Problems.h"

#include <QStringList>

namespace workshop {

QString problemItemsSql()
{
    // The empty last element makes join end the text with a newline after the ORDER BY.
    return QStringList{
        QStringLiteral("select * from problemaitens where numped=:numped"),
        QStringLiteral("order by codproblema desc"),
        QString(),
    }.join(QLatin1Char('\n'));
}

// Only orders whose plate is longer than three characters and that are not the current order are
// considered; each group of plate, model and brand gives one row with its order count in qtde, at
// most five rows.
QString otherOrdersSql()
{
    // Groups by plate, model and brand without aggregating the other columns:
    // the session's sql_mode (set by the connection) lets MySQL 8 run it too.
    return QStringList{
        QStringLiteral("select dtpedido,numped,  placa, modelo,marca,count(*) qtde,"),
        QStringLiteral(" (select cadfunc.nome from cadfunc where cadfunc.codfunc=pedido.codfunc) Responsavel,"),
        QStringLiteral(" (select cadfunc.nome from cadfunc where cadfunc.codfunc=pedido.codfuncTecnico) Tecnico,"),
        QStringLiteral(" (select cadfunc.nome from cadfunc where cadfunc.codfunc=pedido.codfuncOrcamento) Orcamentista"),
        QStringLiteral(" from pedido where  LENGTH(placa)>3"),
        QStringLiteral(" and ("),
        QStringLiteral("  pedido.placa = :placa"),
        QStringLiteral(")"),
        QStringLiteral(" and pedido.numped <> :numped"),
        QStringLiteral(" group by placa, modelo, marca"),
        QStringLiteral("order by placa"),
        QStringLiteral("limit 5"),
    }.join(QLatin1Char('\n'));
}

// The inner joins drop any item whose order, client or product row is missing; the rows come
// newest order first and match plate, model and brand exactly.
QString vehicleHistorySql()
{
    return QStringList{
        QStringLiteral("select pedido.dtpedido,pedidoitens.coditem, pedidoitens.numped,"),
        QStringLiteral(" cadcliente.cliente, cadprod.descricao, pedido.placa,"),
        QStringLiteral(" pedido.modelo, pedido.ano, pedidoitens.vlcomissao,"),
        QStringLiteral(" pedidoitens.dtpagcomissao,pedidoitens.qt"),
        QStringLiteral(" from pedidoitens"),
        QStringLiteral(" inner join pedido on pedidoitens.numped = pedido.numped"),
        QStringLiteral(" inner join cadcliente on pedidoitens.codcli = cadcliente.codcli"),
        QStringLiteral(" inner join cadprod on pedidoitens.codprod = cadprod.codprod"),
        QStringLiteral(" where pedido.placa = :placa"),
        QStringLiteral(" and pedido.modelo=:modelo"),
        QStringLiteral(" and pedido.marca=:marca"),
        QStringLiteral(" order by pedido.numped DESC"),
    }.join(QLatin1Char('\n'));
}

// It runs the same query as problemItemsSql but without its ordering.
QString historyProblemsSql()
{
    return QStringLiteral("select * from problemaitens where numped=:numped");
}

// The constant "(1=1)" is always true, so the condition that follows it is the only filter.
QString problemItemSql()
{
    return QStringList{
        QStringLiteral("select * from problemaitens"),
        QStringLiteral("where (1=1)"),
        QStringLiteral("and codproblema=:codproblema"),
    }.join(QLatin1Char('\n'));
}

} // namespace workshop
