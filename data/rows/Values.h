#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

namespace data {

// The one place where column values become program values. The driver hands
// DATE as QDate, TIME as QTime (or as text when out of a day's range), a NULL
// as a null variant whose toInt() is 0.
QString valueText(const QVariant& v);        // NULL reads as empty text
QDate dateValue(const QVariant& v);          // null date for NULL or garbage
QTime timeValue(const QVariant& v);          // null time for NULL or garbage
qint64 integerValue(const QVariant& v);      // 0 for NULL or garbage
bool isNullValue(const QVariant& v);

} // namespace data
