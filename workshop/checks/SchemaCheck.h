#pragma once

#include "data/connection/Database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace workshop {

struct TableEngine
{
    QString table;
    QString engine;        // empty when the table is missing
    bool transactional = false;
};

struct SchemaReport
{
    QStringList missing;           // "table" or "table.column"
    QVector<TableEngine> engines;  // of the tables the terminal writes
};

// What the terminal reads and writes, table by table.
const QVector<QPair<QString, QStringList>>& requiredColumns();
const QStringList& writtenTables();

// Compares the connected database with what the terminal needs.
SchemaReport checkSchema(data::Database& db);

} // namespace workshop
