#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <vector>

namespace workshop {

// Statements behind the board and the waiting list. Table names are lower
// case: servers on Linux compare them with case.
QString boardSql();                 // qryOS, fixed for the program's life
QString waitingListInitialSql();    // qryPendentes as the window is created
QString waitingListFilteredSql();   // rebuilt by the plate filter; binds :placa
QString orderHeaderSql();          // the board's columns for one service order; binds :numped
QString companySql();               // qryEmpresa

// The board and the waiting list in one pass over pedido: the board's
// columns, then `codfuncTecnico` (which list a row belongs to) and
// `placa_filtro` (whether the plate matches the bound :placa pattern).
QString boardAndWaitingSql();

// The waiting list's columns, by name and in its statement's order.
const QStringList& waitingListFields();

// Rows as read, one vector of values per row.
using Rows = std::vector<QVector<QVariant>>;

// The result of boardAndWaitingSql() split into the two lists, in the
// statement's order (which is each list's own order).
struct BoardSplit
{
    QStringList boardFields;
    Rows board;
    QStringList waitingFields;
    Rows waiting;                // every row without a technician
    std::vector<bool> plateMatch; // per waiting row: the plate matched :placa
};

// Splits the combined result; throws data::DbError when a column is missing.
BoardSplit splitBoardAndWaiting(const QStringList& fields, Rows rows);

} // namespace workshop
