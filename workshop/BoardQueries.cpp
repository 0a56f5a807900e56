/*
 * Builds the text of the statements behind the board, the waiting list, one order's header and the
 * company row, and splits the combined board-and-waiting result into its two lists. boardSql and
 * waitingListHead are assembled line by line and joined with newlines. orderHeaderSql takes its
 * column list from boardSql by cutting at one exact line, so the two must change together.
 * boardAndWaitingSql returns the board's columns followed by codfuncTecnico and placa_filtro, and
 * splitBoardAndWaiting depends on that layout and on every name in waitingListFields being among
 * those columns.
 */
#include "workshop/BoardQueries.h"

#include "data/DbError.h"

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
    // The newline separator is what orderHeaderSql splits on to find the " from pedido    " line,
    // so both the separator and that line's exact text, trailing spaces included, have to stay as
    // they are.
    return lines.join(QLatin1Char('\n'));
}

namespace {
// The shared head of both waiting-list statements: the waiting list's columns, in the same order
// as waitingListFields, and its conditions, among them codfuncTecnico=0 (no technician yet). There
// is no GROUP BY or ORDER BY, so each caller can add its own conditions before grouping.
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

// Every waiting order with no plate test, so nothing is bound.
QString waitingListInitialSql()
{
    QStringList lines = waitingListHead();
    lines << QStringLiteral(" GROUP BY pedido.NUMPED ")
          << QStringLiteral(" order by pedido.dtpedido desc, cadcliente.cliente");
    return lines.join(QLatin1Char('\n'));
}

QString waitingListFilteredSql()
{
    // The plate condition is appended after the head's last condition and before GROUP BY; the
    // caller must bind :placa before running it.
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
    // The match is on the whole line, trailing spaces included; everything from that line on
    // (FROM, WHERE, GROUP BY, ORDER BY) belongs to the board and is replaced below.
    const int from = static_cast<int>(lines.indexOf(QStringLiteral(" from pedido    ")));
    // Keeps only the select-list lines, the same columns in the same order as the board.
    lines = lines.mid(0, from);
    // The join hints are removed, leaving a plain select for the single order looked up by
    // :numped.
    lines[0].replace(QStringLiteral("select STRAIGHT_JOIN SQL_BIG_RESULT "), QStringLiteral("select "));
    // cadcliente is left joined here, unlike the board's comma join, so an order whose client row
    // is missing still comes back, with null client columns.
    lines << QStringLiteral(" from pedido")
          << QStringLiteral(" left join cadmoeda on cadmoeda.codmoeda=pedido.codmoeda")
          << QStringLiteral(" left join cadcliente on cadcliente.codcli=pedido.codcli")
          << QStringLiteral("where pedido.numped = :numped");
    return lines.join(QLatin1Char('\n'));
}

// Every column and row of cadempresa, read into the snapshot's company fields.
QString companySql()
{
    return QStringLiteral("select * from cadempresa");
}

// The two extra columns come last: codfuncTecnico right after Tecnico, then placa_filtro. By SQL
// rules placa_filtro is 1 when the plate matches :placa, 0 when it does not, and null for a null
// plate.
QString boardAndWaitingSql()
{
    // One pass over pedido for both lists: the conditions they share, then
    // either no technician (the waiting list) or a technician and the
    // board's own condition on the texts. The program splits the rows by
    // codfuncTecnico; both lists keep the order by entry date and client.
    // placa_filtro is the plate filter's test for every row, so a refresh
    // needs no second statement while a plate is typed.
    return QStringLiteral(R"(select STRAIGHT_JOIN SQL_BIG_RESULT pedido.HrPedido,pedido.dtprevisao,pedido.HrPrevEntrega, pedido.kilometragem,pedido.cor, pedido.ano, cadcliente.codcli,cadcliente.cliente,pedido.numped,pedido.dtpedido,pedido.numchassi,
pedido.funcfechaos,pedido.dtfatura,pedido.funcreabreos, pedido.tipopedido,
pedido.usuarioaguardaretirada,pedido.codusuarioaguadaretirarada,cadcliente.obs,pedido.codGarantia,
CASE  STATUS        WHEN 'P' THEN 'AGUARDANDO PEÇAS'
                    WHEN 'R' THEN 'AGUARDANDO RETIRADA'
                    WHEN 'A' THEN 'APROVADO'
                    WHEN 'F' THEN 'GARANTIA VENCIDA'
                    WHEN 'I' THEN 'EM INSPEÇÃO'
                    WHEN 'E' THEN 'ENTREGUE'
                    WHEN 'O' THEN 'ORÇAMENTO'
                    ELSE status END status_1,
CASE  tipopedido    WHEN 'I' THEN 'INTERNO'
                    WHEN 'B' THEN 'BONIFICAÇÃO'
                    WHEN 'E' THEN 'EXTERNO'
                    WHEN 'O' THEN 'ORÇAMENTO'
                    ELSE tipopedido END tipopedido_1,
 CASE  osgarantia   WHEN 'S' THEN 'SIM'
                    WHEN 'N' THEN 'NÃO'
                    ELSE osgarantia END osgarantia_1
,pedido.status,pedido.vlliquido,pedido.vltotal,pedido.Estatistica
,pedido.dtprevisao,pedido.osgarantia,pedido.obsinterna
,pedido.marca,pedido.modelo,pedido.placa,cadmoeda.moeda,
(select cadfunc.nome from cadfunc where cadfunc.codfunc=pedido.codfuncTecnico) Tecnico
,pedido.codfuncTecnico, (pedido.placa like :placa) placa_filtro
 from pedido
 left join cadmoeda on cadmoeda.codmoeda=pedido.codmoeda
 , cadcliente
where cadcliente.codcli=pedido.codcli and pedido.status is not null
 and pedido.dtfatura is null
 and pedido.tipopedido<> 'O'
 and pedido.status IN ('I','A')
 and pedido.tipoos='S'
 and pedido.tipopedido<> 'C'
 and (pedido.codfuncTecnico=0
      or (pedido.codfuncTecnico>0
          and (      pedido.numchassi like '%%'
               OR pedido.modelo like '%%'
               or pedido.Marca like '%%'
               or pedido.placa like '%%'
               or cadcliente.cliente like '%%'
               or pedido.numped like '%00000000000%')))
 GROUP BY pedido.NUMPED
 order by pedido.dtpedido desc, cadcliente.cliente)");
}

// The order here must match waitingListHead's select list. The list is built once, and the
// returned reference stays valid for the program's life.
const QStringList& waitingListFields()
{
    static const QStringList fields = {
        QStringLiteral("cor"),        QStringLiteral("ano"),          QStringLiteral("codcli"),
        QStringLiteral("cliente"),    QStringLiteral("numped"),       QStringLiteral("dtpedido"),
        QStringLiteral("numchassi"),  QStringLiteral("funcfechaos"),  QStringLiteral("dtfatura"),
        QStringLiteral("funcreabreos"), QStringLiteral("tipopedido"), QStringLiteral("usuarioaguardaretirada"),
        QStringLiteral("codusuarioaguadaretirarada"), QStringLiteral("obs"), QStringLiteral("codGarantia"),
        QStringLiteral("status"),     QStringLiteral("vlliquido"),    QStringLiteral("vltotal"),
        QStringLiteral("Estatistica"), QStringLiteral("dtprevisao"),  QStringLiteral("osgarantia"),
        QStringLiteral("obsinterna"), QStringLiteral("marca"),        QStringLiteral("modelo"),
        QStringLiteral("placa"),      QStringLiteral("moeda"),
    };
    return fields;
}

// Rows is taken by value so that each row can be moved into its list rather than copied.
BoardSplit splitBoardAndWaiting(const QStringList& fields, Rows rows)
{
    // Names are compared without case, and the first match wins. The board's select has dtprevisao
    // twice, so "dtprevisao" resolves to the first one, index 1.
    auto column = [&](const QString& name) {
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        // A missing column throws the same error type the callers catch for server failures, so a
        // mismatched column list fails the read like any other database error.
        throw data::DbError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    };
    const int tecnico = column(QStringLiteral("codfuncTecnico"));
    const int filtro = column(QStringLiteral("placa_filtro"));
    // The board's columns are the ones before the two extra ones.
    const int boardCount = std::min(tecnico, filtro);
    std::vector<int> waitingCols;
    for (const QString& f : waitingListFields())
        waitingCols.push_back(column(f));

    BoardSplit out;
    out.boardFields = fields.mid(0, boardCount);
    for (int c : waitingCols)
        out.waitingFields << fields.at(c);
    for (QVector<QVariant>& row : rows) {
        // QVector::value gives a null variant past the row's end, and a null converts to 0, so a
        // row whose technician is null, zero or missing goes to the waiting list.
        if (row.value(tecnico).toLongLong() > 0) {
            // Drops the two extra columns so every board row lines up with boardFields.
            row.resize(boardCount);
            out.board.push_back(std::move(row));
        } else {
            // Each waiting row is rebuilt in waitingListFields order from that column's position
            // in the combined result; for example "cor" is taken from index 4.
            QVector<QVariant> w;
            w.reserve(static_cast<qsizetype>(waitingCols.size()));
            for (int c : waitingCols)
                w.push_back(row.value(c));
            // plateMatch grows together with waiting, so index i of one belongs to index i of the
            // other; a null placa_filtro converts to 0 and counts as no match.
            out.plateMatch.push_back(row.value(filtro).toInt() == 1);
            out.waiting.push_back(std::move(w));
        }
    }
    return out;
}

} // namespace workshop
