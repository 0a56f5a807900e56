/*
 * Checks a text against a text column as the server describes it in information_schema.
 * columnCapacity reads the character set and the character and byte limits. textDoesNotFit then
 * tries three checks in order and returns the first message that applies, or an empty string: a
 * character the set cannot hold, then the count of code points, then the size in bytes. An empty
 * set or a limit of -1 skips its check, so an unknown column accepts any text.
 */
#include "data/rows/ColumnText.h"

#include "data/rows/Statement.h"

namespace data {

namespace {

// The server's latin1 is Windows-1252: besides Latin-1 it holds these, and
// of the C1 controls only the five code points cp1252 leaves undefined.
bool latin1Holds(char32_t c)
{
    // ASCII and the upper half of Latin-1 hold directly. Only the switch below decides for 0x80 to
    // 0x9F and for anything above 0xFF.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    switch (c) {
    // The five code points that cp1252 leaves undefined are accepted as themselves.
    case 0x81: case 0x8D: case 0x8F: case 0x90: case 0x9D:
    // These are the Unicode characters that cp1252 places in its 0x80 to 0x9F range.
    case 0x20AC: case 0x201A: case 0x0192: case 0x201E: case 0x2026: case 0x2020: case 0x2021:
    case 0x02C6: case 0x2030: case 0x0160: case 0x2039: case 0x0152: case 0x017D: case 0x2018:
    case 0x2019: case 0x201C: case 0x201D: case 0x2022: case 0x2013: case 0x2014: case 0x02DC:
    case 0x2122: case 0x0161: case 0x203A: case 0x0153: case 0x017E: case 0x0178:
        return true;
    default:
        return false;
    }
}

// The set name is compared without regard to case.
bool holds(const QString& charset, char32_t c)
{
    const QString cs = charset.toLower();
    if (cs == QLatin1String("latin1"))
        return latin1Holds(c);
    if (cs == QLatin1String("ascii"))
        return c < 0x80;
    // utf8 and utf8mb3 take at most three bytes, so only the Basic Multilingual Plane fits.
    // U+1F600, for example, is refused.
    if (cs == QLatin1String("utf8") || cs == QLatin1String("utf8mb3"))
        return c <= 0xFFFF;
    // Any other set, utf8mb4 or an empty name included, holds every code point.
    return true;
}

// Single-byte sets count one byte per code point, and every other set is counted as UTF-8. For
// example, "ção" is 3 bytes in latin1 and 5 in utf8.
qint64 bytesIn(const QString& charset, const QString& text)
{
    const QString cs = charset.toLower();
    if (cs == QLatin1String("latin1") || cs == QLatin1String("ascii"))
        return text.toUcs4().size();
    return text.toUtf8().size();
}

} // namespace

ColumnCapacity columnCapacity(Database& db, const QString& table, const QString& column)
{
    ColumnCapacity c;
    Statement s(db, QStringLiteral(R"(select character_set_name, character_maximum_length, character_octet_length
from information_schema.columns
where table_schema = database()
and table_name = :t
and column_name = :c)"));
    s.bind(QStringLiteral("t"), table).bind(QStringLiteral("c"), column).exec();
    // With no matching row the charset stays empty and both limits stay -1.
    if (s.next()) {
        c.charset = s.value(0).toString();
        // A NULL length is kept as -1 (unknown).
        if (!s.value(1).isNull())
            c.maxChars = s.value(1).toLongLong();
        if (!s.value(2).isNull())
            c.maxBytes = s.value(2).toLongLong();
    }
    return c;
}

QString firstUnfitCharacter(const QString& charset, const QString& text)
{
    // The loop walks code points, so a surrogate pair is one character here.
    for (char32_t c : text.toUcs4())
        if (!holds(charset, c))
            return QString::fromUcs4(&c, 1);
    return {};
}

QString textDoesNotFit(const ColumnCapacity& column, const QString& text)
{
    const QString bad = firstUnfitCharacter(column.charset, text);
    if (!bad.isNull())
        return QStringLiteral("O caractere \"%1\" (U+%2) não pode ser gravado: o banco de dados guarda este campo "
                              "no conjunto de caracteres %3. Retire-o do texto.")
            .arg(bad)
            .arg(QString::number(bad.toUcs4().value(0), 16).toUpper().rightJustified(4, QLatin1Char('0')))
            .arg(column.charset);
    // Characters are counted as code points, not UTF-16 units.
    const qint64 chars = text.toUcs4().size();
    if (column.maxChars >= 0 && chars > column.maxChars)
        return QStringLiteral("O texto tem %1 caracteres e o campo aceita no máximo %2. Encurte o texto.")
            .arg(chars)
            .arg(column.maxChars);
    const qint64 bytes = bytesIn(column.charset, text);
    if (column.maxBytes >= 0 && bytes > column.maxBytes)
        return QStringLiteral("O texto ocupa %1 bytes e o campo aceita no máximo %2. Encurte o texto.")
            .arg(bytes)
            .arg(column.maxBytes);
    return {};
}

} // namespace data
