#pragma once

#include "data/connection/Database.h"
#include "data/rows/Statement.h"
#include "workshop/Identifiers.h"

#include <QVariant>

namespace workshop {

// Writes the technician record (employee, role, service order) unless it is
// there already. Returns true when a row was inserted. `tecnicos` carries no
// unique key, so the check and the insert must not run on two terminals at
// once: run it inside the action's transaction after lockServiceOrders() of
// the same service order. An empty employee code is written as NULL, and the
// check finds such a row as the insert writes it.
bool ensureTechnician(data::Database& db, const QVariant& codfunc, const QString& tipo, const OrderNumber& numped);

// Makes an employee the technician of a service order: binds :codfunc and
// :numped.
QString assignTechnicianSql();

// The same, only while the order is still waiting for a technician
// (codfuncTecnico 0): the take-over screen's assignment, which must not take
// an order that another terminal took meanwhile.
QString assignWaitingTechnicianSql();

} // namespace workshop
