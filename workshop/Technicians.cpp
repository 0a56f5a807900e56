#include "workshop/Technicians.h"

#include "data/Values.h"

namespace workshop {

TecnicosLock::TecnicosLock(data::Database& db, const QVariant& numped)
    : m_lock(db, QStringLiteral("vantorel.tecnicos.") + data::valueText(numped))
{
}

bool ensureTechnician(data::Database& db, const QVariant& codfunc, const QString& tipo, const QVariant& numped)
{
    data::Statement check(db, QStringLiteral("SELECT codfunc FROM tecnicos \n"
                                             "WHERE tipo=:tipo\n"
                                             " AND NUMPED = :numped\n"
                                             " AND codfunc = :codfunc"));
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
