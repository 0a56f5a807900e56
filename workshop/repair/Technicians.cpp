#include "workshop/repair/Technicians.h"

namespace workshop {

namespace {

// A plain read: it locks none of the table's rows, which the office side
// keeps for years without an index on these columns. The null-safe
// comparison matches the NULL the insert writes for a user without an
// employee record.
const QString kTechnicianRecorded = QStringLiteral(R"(SELECT codfunc FROM tecnicos
WHERE tipo=:tipo
AND NUMPED = :numped
AND codfunc <=> :codfunc)");

const QString kRecordTechnician = QStringLiteral(R"(insert into tecnicos set
codfunc=:codfunc
, tipo=:tipo
, numped=:numped)");

} // namespace

QString assignTechnicianSql()
{
    return QStringLiteral(R"(update pedido set codfuncTecnico=:codfunc
where numped=:numped)");
}

QString assignWaitingTechnicianSql()
{
    return QStringLiteral(R"(update pedido set codfuncTecnico=:codfunc
where numped=:numped
and codfuncTecnico=0)");
}

bool ensureTechnician(data::Database& db, const QVariant& codfunc, const QString& tipo, const OrderNumber& numped)
{
    data::Statement check(db, kTechnicianRecorded);
    check.bind(QStringLiteral("tipo"), tipo).bind(QStringLiteral("numped"), numped.bound()).bind(QStringLiteral("codfunc"), codfunc);
    if (check.exists())
        return false;
    data::Statement insert(db, kRecordTechnician);
    insert.bind(QStringLiteral("codfunc"), codfunc).bind(QStringLiteral("tipo"), tipo).bind(QStringLiteral("numped"), numped.bound());
    insert.exec();
    return true;
}

} // namespace workshop
