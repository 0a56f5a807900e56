/*
 * Converts values read from the database, held in QVariant, into the plain forms the data layer
 * compares and shows: null checks, canonical text, dates, times and whole numbers. Each function
 * treats an invalid or null variant as absent and returns an empty or zero result.
 */
#include "data/rows/Values.h"

#include <QDateTime>

namespace data {

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

QString valueText(const QVariant& v)
{
    if (isNullValue(v))
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads as "0.3" rather
        // than 0.30000000000000004.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

QDate dateValue(const QVariant& v)
{
    if (isNullValue(v))
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Text in the form "yyyy-MM-dd HH:mm:ss" is cut to its first ten characters, the date part,
    // before ISO parsing.
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

QTime timeValue(const QVariant& v)
{
    if (isNullValue(v))
        return {};
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time();
    const QString s = v.toString().trimmed();
    QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
    // Falls back to a one-digit hour, so "9:05:00" parses, and then to hours and minutes, so
    // "09:05" parses. Anything else stays an invalid QTime.
    if (!t.isValid())
        t = QTime::fromString(s, QStringLiteral("H:mm:ss"));
    if (!t.isValid())
        t = QTime::fromString(s, QStringLiteral("HH:mm"));
    return t;
}

qint64 integerValue(const QVariant& v)
{
    if (isNullValue(v))
        return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // A value that does not convert, such as the text "abc", gives 0 just as NULL does.
    return ok ? n : 0;
}

} // namespace data
