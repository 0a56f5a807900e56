#pragma once

#include "data/rows/Dataset.h"
#include "workshop/Identifiers.h"

#include <QString>
#include <QVariant>

namespace workshop {

// The item lines of a problem item, both halves: the lines that name an
// employee, and those whose employee is 0 or NULL. selectList is what each
// half selects (the grid's columns, or only the line's key); the second half
// gets the second list. Binds :codproblema1, :numped1, :numped2 and
// :codproblema2; bindItemLines() sets them.
QString itemLinesSql(const QString& firstSelect, const QString& secondSelect);
// The item list of the work screen (the grid's dataset).
QString itemListSql();
// "select coditem from (both halves) lista": the keys of the same lines, as
// a derived table that a statement on pedidoitens itself may use.
QString itemKeysSql();
void bindItemLines(data::Dataset& ds, const ProblemCode& codproblema, const OrderNumber& numped);

} // namespace workshop
