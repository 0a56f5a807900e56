#pragma once

#include "data/rows/RowReader.h"
#include "data/rows/Statement.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <vector>

namespace workshop {

// Statements behind the board and the waiting list. Table names are lower
// case: servers on Linux compare them with case.
QString orderHeaderSql();          // the board's columns for one service order; binds :numped
QString companySql();               // qryEmpresa

// The board and the waiting list in one pass over pedido: the board's
// columns, then `codfuncTecnico` (which list a row belongs to) and
// `placa_filtro` (whether the plate matches the bound :placa pattern). The
// one statement both lists are read with, wherever they are read.
// WaitingOnly adds one condition that leaves the board's rows out: the plate
// filter, run at every key typed, needs only the waiting list.
enum class BoardLists { Both, WaitingOnly };
QString boardAndWaitingSql(BoardLists lists = BoardLists::Both);

// The waiting list's columns, by name and in its statement's order.
const QStringList& waitingListFields();

// Rows as read, one vector of values per row.
using Rows = data::Rows;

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

// boardAndWaitingSql() with the plate bound: the filter's text (found
// literally), or any plate before the filter was first used.
data::Statement boardAndWaitingStatement(data::Database& db, bool plateFiltered, const QString& plate,
                                         BoardLists lists = BoardLists::Both);
// Reads and splits the rows of that statement once it ran.
BoardSplit readBoardAndWaiting(data::Statement& ran);
// Runs it and splits the rows. Throws data::DbError.
BoardSplit loadBoardAndWaiting(data::Database& db, bool plateFiltered, const QString& plate,
                               BoardLists lists = BoardLists::Both);
// The waiting rows the plate filter in force lets through: every one before
// the filter was first used, else those whose plate matched.
Rows waitingShown(const BoardSplit& lists, bool plateFiltered);

} // namespace workshop
