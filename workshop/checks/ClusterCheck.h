#pragma once

#include "data/connection/ConnectionSettings.h"
#include "data/connection/Database.h"
#include "workshop/checks/SchemaCheck.h"

#include <QStringList>

namespace workshop {

// The tables the terminal deletes rows from.
const QStringList& deletedTables();

// What --check says about the nodes, on an open connection: the node list
// and where it came from, the node used and those passed over, and on a
// Galera cluster its size, the node's state, and each table the terminal
// writes that the cluster cannot replicate safely (not InnoDB; no primary
// key on a table it deletes from), by the engines the schema check read
// (SchemaReport::engines). One text per line, already labelled.
QStringList clusterCheckLines(data::Database& db, const data::SettingsReport& report,
                              const QVector<TableEngine>& engines);

} // namespace workshop
