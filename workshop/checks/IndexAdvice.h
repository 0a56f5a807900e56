#pragma once

#include "data/connection/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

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

// The other tables that grow with the history and that the terminal reads
// by a column no index of the office's schema may serve. One entry each.
struct HistoryIndexAdvice
{
    QString table;
    QString column;            // the column the terminal reads by (the index's first)
    QString purpose;           // what it speeds up, for IT
    QString createStatement;   // the index that would serve
    bool served = false;       // an index leading with `column` exists
    QString servingIndex;
    qint64 rowsNow = -1;       // rows the server's plan reads for one read now (EXPLAIN)
    qint64 rowsWithIndex = -1; // rows one read would meet with the index
};

// The CREATE INDEX lines advised for the history (besides the board's).
QStringList historyIndexStatements();

// Reads the indexes, the server's plans and a few counts; changes nothing.
// The counts read the tables whole: for --check, never for the window.
QList<HistoryIndexAdvice> adviseHistoryIndexes(data::Database& db);

} // namespace workshop
