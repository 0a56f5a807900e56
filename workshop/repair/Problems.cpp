/*
 * Builds the fixed SQL text for the problems screen and the vehicle history. Each function only
 * returns a string; the caller binds the named parameters and runs it.
 */
#include "workshop/repair/Problems.h"

namespace workshop {

QString problemItemsSql()
{
    // Sorting by codproblema in descending order puts the newest problem item first.
    return QStringLiteral(R"(select * from problemaitens where numped=:numped
order by codproblema desc)");
}

QString otherOrdersSql()
{
    // Groups by plate, model and brand without aggregating the other columns:
    // the session's sql_mode (set by the connection) lets MySQL 8 run it too.
    return QStringLiteral(R"(select dtpedido, numped, placa, modelo, marca, count(*) qtde,
(select cadfunc.nome from cadfunc where cadfunc.codfunc=pedido.codfunc) Responsavel,
(select cadfunc.nome from cadfunc where cadfunc.codfunc=pedido.codfuncTecnico) Tecnico,
(select cadfunc.nome from cadfunc where cadfunc.codfunc=pedido.codfuncOrcamento) Orcamentista
from pedido where LENGTH(placa)>3
and (pedido.placa = :placa)
and pedido.numped <> :numped
group by placa, modelo, marca
order by placa
limit 5)");
}

QString vehicleHistorySql()
{
    // These are inner joins, so an item whose order, client or product row is missing is left out
    // of the history.
    return QStringLiteral(R"(select pedido.dtpedido, pedidoitens.coditem, pedidoitens.numped,
cadcliente.cliente, cadprod.descricao, pedido.placa,
pedido.modelo, pedido.ano, pedidoitens.vlcomissao,
pedidoitens.dtpagcomissao, pedidoitens.qt
from pedidoitens
inner join pedido on pedidoitens.numped = pedido.numped
inner join cadcliente on pedidoitens.codcli = cadcliente.codcli
inner join cadprod on pedidoitens.codprod = cadprod.codprod
where pedido.placa = :placa
and pedido.modelo=:modelo
and pedido.marca=:marca
order by pedido.numped DESC)");
}

QString historyProblemsSql()
{
    // Unlike problemItemsSql, this one has no order by, so the rows come in whatever order the
    // server returns.
    return QStringLiteral(R"(select * from problemaitens where numped=:numped)");
}

QString problemItemSql()
{
    return QStringLiteral(R"(select * from problemaitens
where (1=1)
and codproblema=:codproblema)");
}

} // namespace workshop
