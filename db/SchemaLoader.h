#pragma once

#include <QSqlDatabase>
#include <QString>

// Creates the database `name` afresh (dropping an earlier one) with the
// workshop tables of db/schema.sql and leaves `admin` using it. For the
// tests and benchmarks only: the terminal never creates a table. Returns
// false with the reason in `error`.
bool createWorkshopDatabase(QSqlDatabase& admin, const QString& name, QString* error);
