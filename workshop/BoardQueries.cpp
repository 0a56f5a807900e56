#include "workshop/BoardQueries.h"

#include <QStringList>

namespace workshop {

QString boardSql()
{
    // The server would drive this join from cadcliente and probe pedido once
    // per client; STRAIGHT_JOIN with pedido first reads the few open service
    // orders and looks their clients up by key. Same rows, same order.
    const QStringList lines = {
        QStringLiteral("select STRAIGHT_JOIN SQL_BIG_RESULT pedido.HrPedido,pedido.dtprevisao,pedido.HrPrevEntrega, pedido.kilometragem,pedido.cor, pedido.ano, cadcliente.codcli,cadcliente.cliente,pedido.numped,pedido.dtpedido,pedido.numchassi,"),
        QStringLiteral("pedido.funcfechaos,pedido.dtfatura,pedido.funcreabreos, pedido.tipopedido,  "),
        QStringLiteral("pedido.usuarioaguardaretirada,pedido.codusuarioaguadaretirarada,cadcliente.obs,pedido.codGarantia,"),
        QStringLiteral("CASE  STATUS        WHEN 'P' THEN 'AGUARDANDO PEÇAS'"),
        QStringLiteral("                    WHEN 'R' THEN 'AGUARDANDO RETIRADA'"),
        QStringLiteral("                    WHEN 'A' THEN 'APROVADO'"),
        QStringLiteral("                    WHEN 'F' THEN 'GARANTIA VENCIDA'"),
        QStringLiteral("                    WHEN 'I' THEN 'EM INSPEÇÃO'"),
        QStringLiteral("                    WHEN 'E' THEN 'ENTREGUE'"),
        QStringLiteral("                    WHEN 'O' THEN 'ORÇAMENTO'"),
        QStringLiteral("                    ELSE status END status_1,"),
        QStringLiteral("CASE  tipopedido    WHEN 'I' THEN 'INTERNO'"),
        QStringLiteral("                    WHEN 'B' THEN 'BONIFICAÇÃO'"),
        QStringLiteral("                    WHEN 'E' THEN 'EXTERNO'"),
        QStringLiteral("                    WHEN 'O' THEN 'ORÇAMENTO'"),
        QStringLiteral("                    ELSE tipopedido END tipopedido_1,"),
        QStringLiteral(" CASE  osgarantia   WHEN 'S' THEN 'SIM'"),
        QStringLiteral("                    WHEN 'N' THEN 'NÃO'"),
        QStringLiteral("                    ELSE osgarantia END osgarantia_1"),
        QStringLiteral(",pedido.status,pedido.vlliquido,pedido.vltotal,pedido.Estatistica"),
        QStringLiteral(",pedido.dtprevisao,pedido.osgarantia,pedido.obsinterna"),
        QStringLiteral(",pedido.marca,pedido.modelo,pedido.placa,cadmoeda.moeda,"),
        QStringLiteral("(select cadfunc.nome from cadfunc where cadfunc.codfunc=pedido.codfuncTecnico) Tecnico"),
        QStringLiteral(" from pedido    "),
        QStringLiteral(" left join cadmoeda on cadmoeda.codmoeda=pedido.codmoeda"),
        QStringLiteral(" , cadcliente"),
        QStringLiteral("where cadcliente.codcli=pedido.codcli and pedido.status   "),
        QStringLiteral("is not null "),
        QStringLiteral(" and (      pedido.numchassi like '%%'"),
        QStringLiteral(" OR pedido.modelo like '%%'"),
        QStringLiteral(" or pedido.Marca like '%%'"),
        QStringLiteral(" or pedido.placa like '%%'"),
        QStringLiteral(" or cadcliente.cliente like '%%'"),
        QStringLiteral(" or pedido.numped like '%00000000000%'"),
        QStringLiteral(")  and pedido.dtfatura is null  "),
        QStringLiteral(" and pedido.tipopedido<> 'O' "),
        QStringLiteral(" and pedido.status IN ('I','A')"),
        QStringLiteral(" and pedido.tipoos='S'"),
        QStringLiteral(" and pedido.tipopedido<> 'C'"),
        QStringLiteral(" and pedido.codfuncTecnico>0"),
        QStringLiteral(" GROUP BY pedido.NUMPED "),
        QStringLiteral(" order by pedido.dtpedido desc, cadcliente.cliente"),
    };
    return lines.join(QLatin1Char('\n'));
}

namespace {
QStringList waitingListHead()
{
    return {
        QStringLiteral("select STRAIGHT_JOIN SQL_BIG_RESULT pedido.cor, pedido.ano, cadcliente.codcli,cadcliente.cliente,pedido.numped,pedido.dtpedido,pedido.numchassi,"),
        QStringLiteral("pedido.funcfechaos,pedido.dtfatura,pedido.funcreabreos, pedido.tipopedido,"),
        QStringLiteral("pedido.usuarioaguardaretirada,pedido.codusuarioaguadaretirarada,"),
        QStringLiteral("cadcliente.obs,pedido.codGarantia,"),
        QStringLiteral("pedido.status,pedido.vlliquido,pedido.vltotal,pedido.Estatistica,"),
        QStringLiteral("pedido.dtprevisao,pedido.osgarantia,pedido.obsinterna,"),
        QStringLiteral("pedido.marca,pedido.modelo,pedido.placa,cadmoeda.moeda"),
        QStringLiteral(" from pedido"),
        QStringLiteral(" left join cadmoeda on cadmoeda.codmoeda=pedido.codmoeda"),
        QStringLiteral(" , cadcliente"),
        QStringLiteral("where cadcliente.codcli=pedido.codcli"),
        QStringLiteral(" and pedido.status   is not null"),
        QStringLiteral(" and pedido.tipoos='S'"),
        QStringLiteral(" and pedido.tipopedido<> 'C'"),
        QStringLiteral(" and pedido.tipopedido<> 'O'"),
        QStringLiteral(" and pedido.codfuncTecnico=0"),
        QStringLiteral(" and pedido.status IN ('I','A')"),
        QStringLiteral(" and pedido.dtfatura is null"),
    };
}
} // namespace

QString waitingListInitialSql()
{
    QStringList lines = waitingListHead();
    lines << QStringLiteral(" GROUP BY pedido.NUMPED ")
          << QStringLiteral(" order by pedido.dtpedido desc, cadcliente.cliente");
    return lines.join(QLatin1Char('\n'));
}

QString waitingListFilteredSql()
{
    QStringList lines = waitingListHead();
    // The typed plate arrives bound, as a LIKE pattern with % _ \ escaped.
    lines << QStringLiteral(" and pedido.placa like :placa")
          << QStringLiteral(" GROUP BY pedido.NUMPED")
          << QStringLiteral(" order by pedido.dtpedido desc, cadcliente.cliente");
    return lines.join(QLatin1Char('\n'));
}

QString orderHeaderSql()
{
    // The board's columns for one chosen service order, whatever its state:
    // the screens opened for it show it even when the board does not list it.
    QStringList lines = boardSql().split(QLatin1Char('\n'));
    const int from = static_cast<int>(lines.indexOf(QStringLiteral(" from pedido    ")));
    lines = lines.mid(0, from);
    lines[0].replace(QStringLiteral("select STRAIGHT_JOIN SQL_BIG_RESULT "), QStringLiteral("select "));
    lines << QStringLiteral(" from pedido")
          << QStringLiteral(" left join cadmoeda on cadmoeda.codmoeda=pedido.codmoeda")
          << QStringLiteral(" left join cadcliente on cadcliente.codcli=pedido.codcli")
          << QStringLiteral("where pedido.numped = :numped");
    return lines.join(QLatin1Char('\n'));
}

QString companySql()
{
    return QStringLiteral("select * from cadempresa");
}

} // namespace workshop
