#include "workshop/Clock.h"

namespace workshop {

namespace {
std::function<QDateTime()>& provider()
{
    static std::function<QDateTime()> p;
    return p;
}
} // namespace

QDateTime now()
{
    return provider() ? provider()() : QDateTime::currentDateTime();
}

void setNowProvider(std::function<QDateTime()> p)
{
    provider() = std::move(p);
}

} // namespace workshop
