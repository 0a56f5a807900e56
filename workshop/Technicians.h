#pragma once

#include "data/Database.h"
#include "data/Statement.h"

#include <QVariant>

namespace workshop {

// Writes the technician record (employee, role, service order) unless it is
// there already. Returns true when a row was inserted. `tecnicos` carries no
// unique key, so the check and the insert must not run on two terminals at
// once: run it inside the action's transaction after lockServiceOrders() of
// the same service order. An empty employee code is written as NULL, and the
// check finds such a row as the insert writes it.
bool ensureTechnician(data::Database& db, const QVariant& codfunc, const QString& tipo, const QVariant& numped);

} // namespace workshop
