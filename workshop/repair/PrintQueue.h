#pragma once

#include "data/connection/Database.h"
#include "workshop/Identifiers.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace workshop {

// One problem item's group in the print queue (`imprimir`).
struct PrintJob
{
    ProblemCode codproblema; // the problem code: the group's key
    OrderNumber numped;      // the problem's O.S. number (selects the item lines)
    QString nomeBox;      // the user's box name, written without accents
    // When set, the statement that marks the lines queued also gives every
    // item line of the problem item this box.
    std::optional<QString> assignBox;
};

// Rebuilds the problem item's group: drops the earlier group, queues once
// each item line of the work screen's item list that is still unprinted,
// marks those lines printed ('S'), and leaves the group released ('N').
// A fixed number of statements whatever the number of lines; it reads keys
// without locking and writes by primary key, so it locks only the rows it
// writes (never the queue's history). Run it inside the caller's
// transaction, which is what keeps other sessions from ever seeing a
// half-built group; for that reason the rows are written released at once
// rather than held back ('O') and released by a later statement.
void GerarImpressaoOS(data::Database& db, const PrintJob& job);

} // namespace workshop
