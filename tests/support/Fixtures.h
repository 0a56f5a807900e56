#pragma once

#include "TestDatabase.h"
#include "workshop/repair/Repair.h"
#include "workshop/board/Session.h"
#include "workshop/login/UserContext.h"

#include <QString>

// The mechanic the tests act as: ANA, user 7, technician 1 unless another is
// given, box 3.
inline workshop::UserContext testUser(const QString& codfunc = QStringLiteral("1"))
{
    workshop::UserContext u;
    u.USUARIO = QStringLiteral("ANA");
    u.CODUSUARIO = QStringLiteral("7");
    u.CODFUNC = codfunc;
    u.CODBOX = QStringLiteral("3");
    u.NOME_BOX = QStringLiteral("BOX 3");
    return u;
}

// A problem item of a service order, as the work screen aims at it.
inline workshop::RepairTarget repairTarget(qint64 codproblema, qint64 numped,
                                           const QString& descricao = QStringLiteral("RODA"))
{
    workshop::RepairTarget t;
    t.codproblema = workshop::ProblemCode(codproblema);
    t.problemNumped = workshop::OrderNumber(numped);
    t.headerNumped = workshop::OrderNumber(numped);
    t.descricao = descricao;
    return t;
}

// The test mechanic logs in at the terminal: the session's last login,
// which the screens' captions name.
inline void logInTestUser(workshop::Session& session)
{
    session.setLastLogin(testUser());
}

// The technician a service order is assigned to (0: none).
inline qint64 technicianOf(TestDatabase& db, int numped)
{
    return db.scalar(QStringLiteral("select codfuncTecnico from pedido where numped=?"), {numped}).toLongLong();
}
