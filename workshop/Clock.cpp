#include "workshop/Clock.h"

#include "data/connection/Database.h"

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

FixedMoment fixClockFromEnvironment()
{
    if (!qEnvironmentVariableIsSet(FixedMomentVariable))
        return FixedMoment::Unset;
    const QString text = qEnvironmentVariable(FixedMomentVariable).trimmed();
    // The whole form, seconds included: a date alone would be read as
    // midnight without a word.
    const QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!moment.isValid())
        return FixedMoment::Invalid;
    data::Database::setFixedMomentMode();
    setNowProvider([moment] { return moment; });
    return FixedMoment::Fixed;
}

} // namespace workshop
