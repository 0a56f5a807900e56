#pragma once

#include "data/Database.h"

#include <QString>

namespace workshop {

// What --check tells IT about the refresh's cost. The minute refresh reads
// every row of pedido unless an index serves the board's conditions (no
// invoice date, status under inspection or approved, and the technician);
// on years of history that read grows with the history. The office owns the
// schema: the terminal only says which index would serve and what it would
// save, and never creates it.
struct IndexAdvice
{
    bool served = false;   // an index of pedido already serves the board
    QString servingIndex;  // its name, when one does
    qint64 rowsNow = -1;   // rows of pedido the server plans to read now (EXPLAIN)
    qint64 rowsWithIndex = -1; // rows of pedido that meet the indexed conditions
    QString createStatement;   // the index that would serve
};

// The index advised, with its name and columns.
QString boardIndexStatement();

// Reads the database's indexes and the server's plan for the board's
// statement; runs nothing that changes the database.
IndexAdvice adviseBoardIndex(data::Database& db);

} // namespace workshop
