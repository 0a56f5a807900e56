#pragma once

#include "data/connection/Database.h"
#include "workshop/Identifiers.h"

#include <QList>

namespace workshop {

// Every action that checks and then writes something of a service order
// (start, finish and reopen of its problem items, a take-over, a technician
// record) first locks the order's own `pedido` row, as the first statement of
// its transaction, and holds it until the commit. Two terminals acting on the
// same order thus run one after the other: the second one's guards and
// checks read what the first committed (InnoDB takes the second one's read
// snapshot only at its first plain read, after the lock is granted). Only
// that one row is locked; other orders, and every table another program
// appends to, stay free.
//
// On a Galera cluster node the lock alone would not reach the other nodes:
// there the order's row is also written and put back (see the .cpp), so that
// certification lets only one of two such actions commit.
//
// Takes several orders in key order, so two actions never wait on each other
// crosswise. Orders that are none are left out. Must run inside a
// data::Transaction.
void lockServiceOrders(data::Database& db, const QList<OrderNumber>& orders);

} // namespace workshop
