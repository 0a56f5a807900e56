#pragma once

#include "data/Database.h"
#include "data/Statement.h"

#include <QVariant>

namespace workshop {

// Serialises the technician-record check and insert of one service order
// across terminals: `tecnicos` has no unique key, so two terminals checking
// at the same moment would both insert. Take the lock BEFORE the action's
// transaction begins and keep it until after the commit.
class TecnicosLock
{
public:
    TecnicosLock(data::Database& db, const QVariant& numped);

private:
    data::NamedLock m_lock;
};

// Writes the technician record (employee, role, service order) unless it is
// there already. Returns true when a row was inserted. Run it inside the
// action's transaction, under a TecnicosLock of the same service order.
bool ensureTechnician(data::Database& db, const QVariant& codfunc, const QString& tipo, const QVariant& numped);

// Makes an employee the technician of a service order: binds :codfunc and
// :numped.
QString assignTechnicianSql();

} // namespace workshop
