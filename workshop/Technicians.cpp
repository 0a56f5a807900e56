#include "workshop/Technicians.h"

namespace workshop {

bool ensureTechnician(data::Database& db, const QVariant& codfunc, const QString& tipo, const QVariant& numped)
{
    // A plain read: it locks none of the table's rows, which the office side
    // keeps for years without an index on these columns. The null-safe
    // comparison matches the NULL the insert writes for a user without an
    // employee record.
    data::Statement check(db, QStringLiteral("SELECT codfunc FROM tecnicos \n"
                                             "WHERE tipo=:tipo\n"
                                             " AND NUMPED = :numped\n"
                                             " AND codfunc <=> :codfunc"));
    check.bind(QStringLiteral("tipo"), tipo).bind(QStringLiteral("numped"), numped).bind(QStringLiteral("codfunc"), codfunc);
    if (check.exists())
        return false;
    data::Statement insert(db, QStringLiteral("insert into tecnicos set\n"
                                              "codfunc=:codfunc\n"
                                              ",tipo=:tipo\n"
                                              ",numped=:numped"));
    insert.bind(QStringLiteral("codfunc"), codfunc).bind(QStringLiteral("tipo"), tipo).bind(QStringLiteral("numped"), numped);
    insert.exec();
    return true;
}

} // namespace workshop
