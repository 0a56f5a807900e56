#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

// Text and number helpers shared by the screens. Characters are the 16-bit
// units of a QString, so a character outside the basic plane is two units
// and is left alone by every helper here.
namespace workshop {

// The ASCII digits 0-9 of text, in order. Never empty: a text without any
// digit gives "00000000000", so a number spliced from it is still a number.
// Digits of other scripts (full-width, Arabic-Indic) are not digits here.
QString SoNumeros(const QString& text);

// Every comma becomes a point; nothing else changes.
QString TrocaVirgula(const QString& text);

// Every point is removed.
QString RetiraPonto(const QString& text);

// Folds the accented Latin letters of the print-out's code page to their
// plain letters and the apostrophe to a blank, one character for one, so
// the result is as long as the input. Letters without a plain counterpart
// in the table (Å Æ Ð Ø Ý ß å æ ð ø ý ÿ ...) stay as they are.
QString RetiraAcentuacao(const QString& text);

// Outcome of a key filter: the key the control should receive (QChar(0)
// when the key is discarded) and whether the system beep should sound.
struct KeyFilterResult
{
    QChar key;
    bool beep = false;
};

// Decimal-entry filter: a point or a comma is typed as a comma, refused
// with a beep when cValor already holds one; otherwise only character 7,
// backspace, the comma and 0-9 pass, any other key is refused with a beep.
KeyFilterResult PontoDecimal(QChar key, const QString& cValor);

// Whole-number filter: only backspace and 0-9 pass; anything else is
// dropped silently. cValor is not looked at.
KeyFilterResult PontoInteiro(QChar key, const QString& cValor);

// Rounds a sale value to a whole number except at exactly one half:
// fraction above .5 goes up, below .5 goes down, .5 itself is kept. The
// fraction carries the sign, so negative values are cut toward zero.
// value is read in the locale's number format (decimal separator only, no
// group separators); the result is written back in the same format, general
// form, at most 15 significant digits, no trailing zeros.
// Throws std::invalid_argument when value is not a finite number there.
QString ArredondarVendaMeia(const QString& value, const QLocale& locale);

// A LIKE pattern that finds typed as a literal anywhere in a column:
// "%" + typed + "%" with backslash, % and _ escaped by a backslash, which
// is MySQL's and MariaDB's default LIKE escape character. The pattern is
// meant to be bound, never spliced.
QString likeContainsPattern(const QString& typed);

// A time format without its time-zone part: every unquoted run of 't'
// goes, together with the brackets around it and the blanks or comma that
// tie it to the rest ("HH:mm:ss t", "h:mm:ss AP, t", "HH:mm:ss (t)",
// "t HH:mm:ss" all lose the zone). Quoted literal text is kept.
QString stripTimeZone(const QString& timeFormat);

// The locale's long time format without its time-zone part: the format in
// which the board writes times of day.
QString regionalLongTimeFormat(const QLocale& locale);

// The locale's short date format.
QString regionalShortDateFormat(const QLocale& locale);

// Seconds as hours, minutes and seconds: "0:00:00", "123:05:09".
QString durationText(qint64 seconds);

} // namespace workshop
