#include "workshop/repair/ItemLines.h"

namespace workshop {

namespace {

// An item line as the work screen's grid shows it; the two halves of the
// list differ only in who did the line.
const QString kItemColumns = QStringLiteral(R"(cadprod.referencia, pedidoitens.numped,
pedidoitens.codprod, cadprod.und,
round(((pedidoitens.ptabela-pedidoitens.punit)*100)/pedidoitens.ptabela,2) perdesc,
cadprod.descricao, cadprod.revenda, cadprod.codfabricante, cadprod.ean13,
pedidoitens.qt, pedidoitens.punit, pedidoitens.vldesc, pedidoitens.coditem,
pedidoitens.vlliq, pedidoitens.ptabela)");

// The lines that name an employee.
const QString kLinesWithEmployee = QStringLiteral(R"(FROM pedidoitens,cadprod,pedido,cadfunc
WHERE cadprod.codprod=pedidoitens.codprod
AND pedido.numped=pedidoitens.numped
AND cadprod.codprod=pedidoitens.codprod
AND cadfunc.codfunc = pedidoitens.codfunc
AND pedidoitens.codproblema=:codproblema1
AND pedidoitens.numped=:numped1)");

// The lines whose employee is 0 or NULL.
const QString kLinesWithoutEmployee = QStringLiteral(R"(FROM pedidoitens,cadprod,pedido
WHERE cadprod.codprod=pedidoitens.codprod
AND pedido.numped=pedidoitens.numped
AND cadprod.codprod=pedidoitens.codprod
AND (pedidoitens.codfunc = 0
or pedidoitens.codfunc is null)
AND pedidoitens.numped=:numped2
AND pedidoitens.codproblema=:codproblema2
group by pedidoitens.coditem)");

} // namespace

QString itemLinesSql(const QString& firstSelect, const QString& secondSelect)
{
    return firstSelect + QLatin1Char('\n') + kLinesWithEmployee + QStringLiteral("\nunion\n") + secondSelect
        + QLatin1Char('\n') + kLinesWithoutEmployee;
}

QString itemListSql()
{
    const QString select = QStringLiteral("SELECT ") + kItemColumns;
    return itemLinesSql(select + QStringLiteral(",\npedidoitens.codfunc, cadfunc.nome, cadprod.und"),
                        select + QStringLiteral(",\nCAST(0 as SIGNED) as codfunc, ' ' as nome, cadprod.und"));
}

QString itemKeysSql()
{
    // A derived table over a UNION is always materialised, which is what lets
    // an UPDATE of pedidoitens read pedidoitens here.
    const QString key = QStringLiteral("SELECT pedidoitens.coditem");
    return QStringLiteral("select lista.coditem from (\n") + itemLinesSql(key, key) + QStringLiteral("\n) lista");
}

void bindItemLines(data::Dataset& ds, const ProblemCode& codproblema, const OrderNumber& numped)
{
    ds.setParam(QStringLiteral("codproblema1"), codproblema.bound());
    ds.setParam(QStringLiteral("numped1"), numped.bound());
    ds.setParam(QStringLiteral("numped2"), numped.bound());
    ds.setParam(QStringLiteral("codproblema2"), codproblema.bound());
}

} // namespace workshop
