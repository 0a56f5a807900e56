/*
 * Formats a user for log lines as login name plus code, or a fixed marker when both are blank.
 */
#include "workshop/login/UserContext.h"

namespace workshop {

QString whoForLog(const UserContext& user)
{
    if (user.USUARIO.trimmed().isEmpty() && user.CODUSUARIO.trimmed().isEmpty())
        return QStringLiteral("(sem login)");
    return user.USUARIO + QStringLiteral(" (cód. ") + user.CODUSUARIO + QLatin1Char(')');
}

} // namespace workshop
