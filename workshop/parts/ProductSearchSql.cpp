#include "workshop/parts/ProductSearchSql.h"

#include "data/rows/Statement.h"

namespace workshop {

QString productTypeClause(int typeIndex)
{
    switch (typeIndex) {
    case TypeProdutos:
        return QStringLiteral("\nand cadprod.revenda='S'");
    case TypeServicos:
        return QStringLiteral("\nand cadprod.revenda='N'");
    default:
        return QString();
    }
}

QString inStockClause(bool onlyInStock)
{
    return onlyInStock ? QStringLiteral("\nand cadprod.qtestoque>0") : QString();
}

QString productSearchSql(int typeIndex, bool onlyInStock)
{
    // %1 and %2 are the fixed clauses of the type choice and the stock box;
    // %3 to %6 the typed text, compared whatever the columns' character set.
    return QStringLiteral(R"(select * from cadprod where (descricao like %3
or ean13 like %4
or referencia like %5
or codfabricante like %6)%1%2
and cadprod.excluido='N'
order by descricao)")
        .arg(productTypeClause(typeIndex), inStockClause(onlyInStock), data::comparableText(QStringLiteral(":descricao")),
             data::comparableText(QStringLiteral(":ean13")), data::comparableText(QStringLiteral(":referencia")),
             data::comparableText(QStringLiteral(":codfabricante")));
}

} // namespace workshop
