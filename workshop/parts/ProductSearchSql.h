#pragma once

#include <QString>

// The product search's statement and the clauses that vary with the screen's
// choices. Nothing typed ever goes into the text: the typed text is bound.
namespace workshop {

// Position of the type choice: "PRODUTOS", "SERVIÇOS", "TODOS".
enum ProductTypeChoice { TypeNone = -1, TypeProdutos = 0, TypeServicos = 1, TypeTodos = 2 };

// The type clause for the chosen entry (fixed text, nothing typed in it).
QString productTypeClause(int typeIndex);
// The stock clause for the check box.
QString inStockClause(bool onlyInStock);

// The search statement. The typed text is bound four times (:descricao,
// :ean13, :referencia, :codfabricante) as likeContainsPattern(text).
QString productSearchSql(int typeIndex, bool onlyInStock);

} // namespace workshop
