#include "workshop/TextHelpers.h"

#include <cmath>
#include <stdexcept>

namespace workshop {

namespace {

constexpr char16_t kBell = 7;
constexpr char16_t kBackspace = 8;

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The fold of one character, or the character itself when it has none.
char16_t foldAccent(char16_t c)
{
    if (c == u'\'')
        return u' ';
    if (c >= 0xC0 && c <= 0xC4) // À Á Â Ã Ä
        return u'A';
    if (c == 0xC7) // Ç
        return u'C';
    if (c >= 0xC8 && c <= 0xCB) // È É Ê Ë
        return u'E';
    if (c >= 0xCC && c <= 0xCF) // Ì Í Î Ï
        return u'I';
    if (c == 0xD1) // Ñ
        return u'N';
    if (c >= 0xD2 && c <= 0xD6) // Ò Ó Ô Õ Ö
        return u'O';
    if (c >= 0xD9 && c <= 0xDC) // Ù Ú Û Ü
        return u'U';
    if (c >= 0xE0 && c <= 0xE4) // à á â ã ä
        return u'a';
    if (c == 0xE7) // ç
        return u'c';
    if (c >= 0xE8 && c <= 0xEB) // è é ê ë
        return u'e';
    if (c >= 0xEC && c <= 0xEF) // ì í î ï
        return u'i';
    if (c == 0xF1) // ñ
        return u'n';
    if (c >= 0xF2 && c <= 0xF6) // ò ó ô õ ö
        return u'o';
    if (c >= 0xF9 && c <= 0xFC) // ù ú û ü
        return u'u';
    return c;
}

} // namespace

QString SoNumeros(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        if (isAsciiDigit(c))
            digits.append(c);
    }
    if (digits.isEmpty())
        return QStringLiteral("00000000000");
    return digits;
}

QString TrocaVirgula(const QString& text)
{
    QString result = text;
    result.replace(u',', u'.');
    return result;
}

QString RetiraPonto(const QString& text)
{
    QString result = text;
    result.remove(u'.');
    return result;
}

QString RetiraAcentuacao(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = QChar(foldAccent(c.unicode()));
    return result;
}

KeyFilterResult PontoDecimal(QChar key, const QString& cValor)
{
    KeyFilterResult result{key, false};
    if (key == u'.' || key == u',') {
        result.key = QChar(u',');
        if (cValor.contains(u',')) {
            result.key = QChar(0);
            result.beep = true;
            return result;
        }
    }
    const char16_t k = result.key.unicode();
    if (k == kBell || k == kBackspace || k == u',' || isAsciiDigit(result.key))
        return result;
    return KeyFilterResult{QChar(0), true};
}

KeyFilterResult PontoInteiro(QChar key, const QString& cValor)
{
    Q_UNUSED(cValor);
    if (key.unicode() == kBackspace || isAsciiDigit(key))
        return KeyFilterResult{key, false};
    return KeyFilterResult{QChar(0), false};
}

QString ArredondarVendaMeia(const QString& value, const QLocale& locale)
{
    // The regional conversion takes the decimal separator only; a group
    // separator makes the text something other than a number.
    QLocale reader = locale;
    reader.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double number = reader.toDouble(value, &ok);
    if (!ok || !std::isfinite(number))
        throw std::invalid_argument("not a number in the regional format: " + value.toStdString());

    double integral = 0.0;
    const double fraction = std::modf(number, &integral);
    double rounded = number;
    if (fraction > 0.5)
        rounded = integral + 1.0;
    else if (fraction < 0.5)
        rounded = integral;

    // Adding +0.0 turns a negative zero (from -0.3, say) into a plain zero,
    // so a price never reads "-0".
    rounded += 0.0;

    QLocale writer = locale;
    writer.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return writer.toString(rounded, 'g', 15);
}

QString likeContainsPattern(const QString& typed)
{
    QString pattern;
    pattern.reserve(typed.size() * 2 + 2);
    pattern.append(u'%');
    for (QChar c : typed) {
        if (c == u'\\' || c == u'%' || c == u'_')
            pattern.append(u'\\');
        pattern.append(c);
    }
    pattern.append(u'%');
    return pattern;
}

QString stripTimeZone(const QString& timeFormat)
{
    QString format = timeFormat;
    qsizetype i = 0;
    bool quoted = false;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || c != u't') {
            ++i;
            continue;
        }

        qsizetype begin = i;
        qsizetype end = i;
        while (end < format.size() && format.at(end) == u't')
            ++end;

        // "(t)" and "[t]" go with their brackets.
        if (begin > 0 && end < format.size()) {
            const QChar open = format.at(begin - 1);
            const QChar close = format.at(end);
            if ((open == u'(' && close == u')') || (open == u'[' && close == u']')) {
                --begin;
                ++end;
            }
        }

        // The blanks and the comma that tie the zone to what comes before;
        // a zone at the very start takes the blanks after it instead.
        qsizetype before = begin;
        while (before > 0 && (format.at(before - 1).isSpace() || format.at(before - 1) == u','))
            --before;
        if (before > 0) {
            begin = before;
        } else {
            begin = 0;
            while (end < format.size() && format.at(end).isSpace())
                ++end;
        }

        format.remove(begin, end - begin);
        i = begin;
    }
    return format;
}

QString regionalLongTimeFormat(const QLocale& locale)
{
    return stripTimeZone(locale.timeFormat(QLocale::LongFormat));
}

QString regionalShortDateFormat(const QLocale& locale)
{
    return locale.dateFormat(QLocale::ShortFormat);
}

QString durationText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace workshop
