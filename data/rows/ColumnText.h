#pragma once

#include "data/connection/Database.h"

#include <QString>

namespace data {

// What a text column of the office's database can hold, as the server
// describes it: its character set and its limits in characters and bytes.
// An office database may keep latin1 tables; a text is checked against its
// column before anything is written, so that a character the column cannot
// hold, or too long a text, is told to the person in Portuguese instead of
// becoming the server's "Incorrect string value" or "Data too long".
struct ColumnCapacity
{
    QString charset;     // e.g. "latin1", "utf8mb3", "utf8mb4"; empty when unknown
    qint64 maxChars = -1; // -1: unknown
    qint64 maxBytes = -1;
};

ColumnCapacity columnCapacity(Database& db, const QString& table, const QString& column);

// The first character of `text` that the character set cannot hold, or a
// null QString when every one fits (an unknown set holds everything).
QString firstUnfitCharacter(const QString& charset, const QString& text);

// Empty when `text` fits the column; otherwise the message for the person,
// naming the first character that does not fit, or the length.
QString textDoesNotFit(const ColumnCapacity& column, const QString& text);

} // namespace data
