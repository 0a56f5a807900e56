#include "workshop/board/BoardQueries.h"

#include "data/connection/DbError.h"
#include "data/rows/RowReader.h"
#include "data/rows/Statement.h"
#include "workshop/TextHelpers.h"

#include <QStringList>

namespace workshop {

namespace {

// The board's columns, shared by the board and the header of one order.
const QString kBoardColumns = QStringLiteral(R"(pedido.HrPedido, pedido.dtprevisao, pedido.HrPrevEntrega, pedido.kilometragem, pedido.cor, pedido.ano,
cadcliente.codcli, cadcliente.cliente, pedido.numped, pedido.dtpedido, pedido.numchassi,
pedido.funcfechaos, pedido.dtfatura, pedido.funcreabreos, pedido.tipopedido,
pedido.usuarioaguardaretirada, pedido.codusuarioaguadaretirarada, cadcliente.obs, pedido.codGarantia,
CASE STATUS WHEN 'P' THEN 'AGUARDANDO PEÇAS'
WHEN 'R' THEN 'AGUARDANDO RETIRADA'
WHEN 'A' THEN 'APROVADO'
WHEN 'F' THEN 'GARANTIA VENCIDA'
WHEN 'I' THEN 'EM INSPEÇÃO'
WHEN 'E' THEN 'ENTREGUE'
WHEN 'O' THEN 'ORÇAMENTO'
ELSE status END status_1,
CASE tipopedido WHEN 'I' THEN 'INTERNO'
WHEN 'B' THEN 'BONIFICAÇÃO'
WHEN 'E' THEN 'EXTERNO'
WHEN 'O' THEN 'ORÇAMENTO'
ELSE tipopedido END tipopedido_1,
CASE osgarantia WHEN 'S' THEN 'SIM'
WHEN 'N' THEN 'NÃO'
ELSE osgarantia END osgarantia_1,
pedido.status, pedido.vlliquido, pedido.vltotal, pedido.Estatistica,
pedido.dtprevisao, pedido.osgarantia, pedido.obsinterna,
pedido.marca, pedido.modelo, pedido.placa, cadmoeda.moeda,
(select cadfunc.nome from cadfunc where cadfunc.codfunc=pedido.codfuncTecnico) Tecnico)");

// One service order by its number, whatever its state.
const QString kOneOrder = QStringLiteral(R"(from pedido
left join cadmoeda on cadmoeda.codmoeda=pedido.codmoeda
left join cadcliente on cadcliente.codcli=pedido.codcli
where pedido.numped = :numped)");

} // namespace

QString orderHeaderSql()
{
    // The screens opened for one order show it even when the board does not
    // list it.
    return QStringLiteral("select ") + kBoardColumns + QLatin1Char('\n') + kOneOrder;
}

QString companySql()
{
    return QStringLiteral("select * from cadempresa");
}

QString boardAndWaitingSql(BoardLists lists)
{
    // One pass over pedido for both lists: the conditions they share, then
    // either no technician (the waiting list) or a technician and the
    // board's own condition on the texts. The program splits the rows by
    // codfuncTecnico; both lists keep the order by entry date and client.
    // The server would drive the join from cadcliente and probe pedido once
    // per client; STRAIGHT_JOIN with pedido first reads the few open service
    // orders and looks their clients up by key. placa_filtro is the plate
    // filter's test for every row, compared whatever the column's character
    // set, so a character the office's table cannot hold matches nothing.
    return QStringLiteral("select STRAIGHT_JOIN SQL_BIG_RESULT ") + kBoardColumns + QStringLiteral(R"(,
pedido.codfuncTecnico, (pedido.placa like )") + data::comparableText(QStringLiteral(":placa"))
        + QStringLiteral(R"() placa_filtro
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
    and (pedido.numchassi like '%%'
      or pedido.modelo like '%%'
      or pedido.Marca like '%%'
      or pedido.placa like '%%'
      or cadcliente.cliente like '%%'
      or pedido.numped like '%00000000000%')))
)") + (lists == BoardLists::WaitingOnly ? QStringLiteral("and pedido.codfuncTecnico=0\n") : QString())
        + QStringLiteral(R"(GROUP BY pedido.NUMPED
order by pedido.dtpedido desc, cadcliente.cliente)");
}

data::Statement boardAndWaitingStatement(data::Database& db, bool plateFiltered, const QString& plate,
                                         BoardLists lists)
{
    data::Statement st(db, boardAndWaitingSql(lists));
    st.bind(QStringLiteral("placa"), likeContainsPattern(plateFiltered ? plate : QString()));
    return st;
}

BoardSplit readBoardAndWaiting(data::Statement& ran)
{
    QStringList fields;
    Rows rows;
    data::RowReader::readAll(ran, fields, rows);
    return splitBoardAndWaiting(fields, std::move(rows));
}

BoardSplit loadBoardAndWaiting(data::Database& db, bool plateFiltered, const QString& plate, BoardLists lists)
{
    data::Statement st = boardAndWaitingStatement(db, plateFiltered, plate, lists);
    st.exec();
    return readBoardAndWaiting(st);
}

Rows waitingShown(const BoardSplit& lists, bool plateFiltered)
{
    if (!plateFiltered)
        return lists.waiting;
    Rows out;
    for (size_t i = 0; i < lists.waiting.size(); ++i)
        if (lists.plateMatch[i])
            out.push_back(lists.waiting[i]);
    return out;
}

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

BoardSplit splitBoardAndWaiting(const QStringList& fields, Rows rows)
{
    auto column = [&](const QString& name) {
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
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
        if (row.value(tecnico).toLongLong() > 0) {
            row.resize(boardCount);
            out.board.push_back(std::move(row));
        } else {
            QVector<QVariant> w;
            w.reserve(static_cast<qsizetype>(waitingCols.size()));
            for (int c : waitingCols)
                w.push_back(row.value(c));
            out.plateMatch.push_back(row.value(filtro).toInt() == 1);
            out.waiting.push_back(std::move(w));
        }
    }
    return out;
}

} // namespace workshop
