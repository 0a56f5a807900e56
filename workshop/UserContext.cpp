#include "workshop/UserContext.h"

namespace workshop {

UserContext& userContext()
{
    static UserContext ctx;
    return ctx;
}

QString& openTakeOverOrder()
{
    static QString numped;
    return numped;
}

} // namespace workshop
