/*
 * One UserContext for the process, built on first call and shared by every caller.
 */
#include "workshop/UserContext.h"

namespace workshop {

UserContext& userContext()
{
    static UserContext ctx;
    return ctx;
}

} // namespace workshop
