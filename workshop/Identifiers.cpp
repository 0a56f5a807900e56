/*
 * Reads the number a row key holds. The result is 0 for anything that is not a whole number above
 * zero within qint64. Identifier::parse and Identifier::fromValue both wrap these functions.
 */
#include "workshop/Identifiers.h"

#include <cmath>
#include <limits>

namespace workshop::detail {

qint64 parseKey(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    bool ok = false;
    // Only digits remain at this point, so toLongLong fails only on overflow, such as
    // "9223372036854775808". Input like "0" or "000" gives n == 0 and reads as none.
    const qint64 n = t.toLongLong(&ok); // not ok past the range
    return ok && n > 0 ? n : 0;
}

qint64 keyOfValue(const QVariant& value)
{
    if (value.isNull())
        return 0;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        // Negative signed values clamp to 0, which means none.
        return std::max<qint64>(value.toLongLong(), 0);
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const quint64 u = value.toULongLong();
        return u <= quint64(std::numeric_limits<qint64>::max()) ? qint64(u) : 0;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // A whole number read as a float (some drivers' DECIMAL); a fraction
        // is no key.
        const double d = value.toDouble();
        // The 9.2e18 bound keeps the cast below qint64's maximum of about 9.22e18.
        if (!std::isfinite(d) || d != std::floor(d) || d < 1 || d >= 9.2e18)
            return 0;
        return qint64(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return parseKey(value.toString());
    default:
        return 0;
    }
}

} // namespace workshop::detail
