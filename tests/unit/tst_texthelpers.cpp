/*
 * Data-driven QTest cases pin down the workshop text helpers: digit extraction, comma and point
 * swaps, accent folding, key filters for decimal and whole-number boxes, half-unit sale rounding,
 * LIKE pattern escaping, zone-free time formats and duration text. Each `_data` slot declares
 * typed columns and adds named rows. QTest then runs the slot of the same name once per row, which
 * reads the row through QFETCH and compares the helper's output. The class keeps no state between
 * rows, and QTEST_APPLESS_MAIN runs it without an application object.
 */
#include "workshop/TextHelpers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QTime>

#include <stdexcept>

using namespace workshop;
using namespace Qt::StringLiterals;

class tst_TextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void soNumeros_data();
    void soNumeros();
    void trocaVirgulaAndRetiraPonto_data();
    void trocaVirgulaAndRetiraPonto();
    void retiraAcentuacao_data();
    void retiraAcentuacao();
    void pontoDecimal_data();
    void pontoDecimal();
    void pontoInteiro_data();
    void pontoInteiro();
    void arredondarVendaMeia_data();
    void arredondarVendaMeia();
    void arredondarVendaMeiaRefusesNonNumbers_data();
    void arredondarVendaMeiaRefusesNonNumbers();
    void likeContainsPattern_data();
    void likeContainsPattern();
    void stripTimeZone_data();
    void stripTimeZone();
    void regionalLongTimeFormat_data();
    void regionalLongTimeFormat();
    void regionalLongTimeFormatHasNoZoneInAnyLocale();
    void duration_data();
    void duration();
};

// Only ASCII 0 to 9 survive. Full-width and Arabic-Indic digits are dropped even though Unicode
// counts them as digits. When nothing survives, the result is eleven zeros rather than an empty
// string, yet a lone "0" is not padded, so the padding applies only when no digit is left.
void tst_TextHelpers::soNumeros_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("mixed") << u"ABC-12.3"_s << u"123"_s;
    QTest::newRow("empty") << QString() << u"00000000000"_s;
    QTest::newRow("no digit") << u"placa ABC"_s << u"00000000000"_s;
    QTest::newRow("leading zeros kept") << u"007"_s << u"007"_s;
    QTest::newRow("single zero not padded") << u"0"_s << u"0"_s;
    QTest::newRow("full-width digits dropped") << u"\uFF11\uFF12\uFF13"_s << u"00000000000"_s;
    QTest::newRow("arabic-indic dropped, ascii kept") << u"\u0663-4"_s << u"4"_s;
    // The output can only hold ASCII digits, so text with quotes reduces to its digits: "12' or
    // '1'='1" yields 1, 2, 1, 1.
    QTest::newRow("quote cannot slip through") << u"12' or '1'='1"_s << u"1211"_s;
}

void tst_TextHelpers::soNumeros()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(SoNumeros(text), expected);
}

// TrocaVirgula turns every comma into a point, and RetiraPonto drops every point. Nothing else is
// touched, so "1.234,50" becomes "1.234.50" or "1234,50". The two helpers are not inverses of each
// other.
void tst_TextHelpers::trocaVirgulaAndRetiraPonto_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trocaVirgula");
    QTest::addColumn<QString>("retiraPonto");

    QTest::newRow("regional amount") << u"1.234,50"_s << u"1.234.50"_s << u"1234,50"_s;
    QTest::newRow("several commas") << u",,1,"_s << u"..1."_s << u",,1,"_s;
    QTest::newRow("only points") << u"1.2.3"_s << u"1.2.3"_s << u"123"_s;
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("other text untouched") << u"Peça nº 5"_s << u"Peça nº 5"_s << u"Peça nº 5"_s;
}

// Both helpers receive the original text, not each other's output.
void tst_TextHelpers::trocaVirgulaAndRetiraPonto()
{
    QFETCH(QString, text);
    QFETCH(QString, trocaVirgula);
    QFETCH(QString, retiraPonto);
    QCOMPARE(TrocaVirgula(text), trocaVirgula);
    QCOMPARE(RetiraPonto(text), retiraPonto);
}

void tst_TextHelpers::retiraAcentuacao_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Accents fold to their base letter one character for one, and the apostrophe becomes a space,
    // so "D'Ávila" gives "D Avila".
    QTest::newRow("name with apostrophe") << u"São João D'Ávila"_s << u"Sao Joao D Avila"_s;
    QTest::newRow("upper-case table") << u"ÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜ"_s
                                      << u"AAAAACEEEEIIIINOOOOOUUUU"_s;
    QTest::newRow("lower-case table") << u"àáâãäçèéêëìíîïñòóôõöùúûü"_s
                                      << u"aaaaaceeeeiiiinooooouuuu"_s;
    // Latin-1 letters outside the table stay, and so do × and ÷, which sit
    // between the folded ranges.
    QTest::newRow("letters that stay") << u"ÅÆÐØÝßåæðøýÿ×÷"_s << u"ÅÆÐØÝßåæðøýÿ×÷"_s;
    // Characters above Latin-1 are never folded, even Ā, which carries an accent.
    QTest::newRow("outside latin-1 stays") << u"ŒœĀ€"_s << u"ŒœĀ€"_s;
    // Only the single quote is replaced: the double quotes stay while ç folds to c.
    QTest::newRow("double quote stays") << u"\"aço\""_s << u"\"aco\""_s;
    QTest::newRow("empty") << QString() << QString();
}

void tst_TextHelpers::retiraAcentuacao()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString folded = RetiraAcentuacao(text);
    QCOMPARE(folded, expected);
    // Folding never changes the length, so positions in the original text line up with the folded
    // text.
    QCOMPARE(folded.size(), text.size());
}

// PontoDecimal turns a point into a comma and lets digits through. A second separator is refused
// once the box already holds a comma. A refused key comes back as character 0 with beep set.
void tst_TextHelpers::pontoDecimal_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QChar>("expectedKey");
    QTest::addColumn<bool>("beep");

    // Character 0 is what the filter returns for a swallowed key.
    const QChar none(0);
    const QChar backspace(8);
    const QChar bell(7);

    QTest::newRow("point becomes comma") << QChar(u'.') << u"12"_s << QChar(u',') << false;
    QTest::newRow("comma passes") << QChar(u',') << u"12"_s << QChar(u',') << false;
    // The first separator is accepted even when the box is empty.
    QTest::newRow("first separator in empty box") << QChar(u'.') << QString() << QChar(u',') << false;
    QTest::newRow("second comma refused") << QChar(u',') << u"1,2"_s << none << true;
    QTest::newRow("point after comma refused") << QChar(u'.') << u"1,2"_s << none << true;
    QTest::newRow("digit after comma") << QChar(u'5') << u"1,2"_s << QChar(u'5') << false;
    QTest::newRow("letter refused") << QChar(u'a') << u"12"_s << none << true;
    QTest::newRow("minus refused") << QChar(u'-') << u"12"_s << none << true;
    QTest::newRow("blank refused") << QChar(u' ') << u"12"_s << none << true;
    QTest::newRow("full-width digit refused") << QChar(u'\uFF15') << u"12"_s << none << true;
    // Characters 8 and 7 pass through unchanged and without a beep, while a full-width digit is
    // refused like a letter.
    QTest::newRow("backspace passes") << backspace << u"1,2"_s << backspace << false;
    QTest::newRow("character 7 passes") << bell << u"12"_s << bell << false;
}

void tst_TextHelpers::pontoDecimal()
{
    QFETCH(QChar, key);
    QFETCH(QString, value);
    QFETCH(QChar, expectedKey);
    QFETCH(bool, beep);

    const KeyFilterResult result = PontoDecimal(key, value);
    QCOMPARE(result.key, expectedKey);
    QCOMPARE(result.beep, beep);
}

// PontoInteiro keeps only ASCII digits and character 8. Unlike PontoDecimal, it drops character 7
// as well.
void tst_TextHelpers::pontoInteiro_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QChar>("expectedKey");

    const QChar none(0);
    QTest::newRow("digit") << QChar(u'7') << QChar(u'7');
    QTest::newRow("zero") << QChar(u'0') << QChar(u'0');
    QTest::newRow("backspace") << QChar(8) << QChar(8);
    QTest::newRow("point dropped") << QChar(u'.') << none;
    QTest::newRow("comma dropped") << QChar(u',') << none;
    QTest::newRow("letter dropped") << QChar(u'x') << none;
    QTest::newRow("character 7 dropped") << QChar(7) << none;
    QTest::newRow("full-width digit dropped") << QChar(u'\uFF17') << none;
}

void tst_TextHelpers::pontoInteiro()
{
    QFETCH(QChar, key);
    QFETCH(QChar, expectedKey);

    // Each key is tried against an empty box, a plain number and one already holding a comma, to
    // show that the box's contents never change the outcome.
    for (const QString& value : {QString(), u"12"_s, u"1,5"_s}) {
        const KeyFilterResult result = PontoInteiro(key, value);
        QCOMPARE(result.key, expectedKey);
        QVERIFY2(!result.beep, "the whole-number filter never beeps");
    }
}

// Positive values round to the nearest whole number unless the fraction is exactly one half, which
// is kept: 10,6 gives 11, 10,49 gives 10, and 10,5 stays 10,5. Negative values go toward zero
// whatever the fraction, so -10,7 and -10,5 both give -10.
void tst_TextHelpers::arredondarVendaMeia_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    const QString br = u"pt_BR"_s;
    QTest::newRow("br 10,4 down") << br << u"10,4"_s << u"10"_s;
    QTest::newRow("br 10,6 up") << br << u"10,6"_s << u"11"_s;
    QTest::newRow("br 10,5 kept") << br << u"10,5"_s << u"10,5"_s;
    QTest::newRow("br 99,51 up to 100") << br << u"99,51"_s << u"100"_s;
    QTest::newRow("br 10,49 down") << br << u"10,49"_s << u"10"_s;
    QTest::newRow("br -10,7 toward zero") << br << u"-10,7"_s << u"-10"_s;
    QTest::newRow("br -10,5 toward zero") << br << u"-10,5"_s << u"-10"_s;
    // -0,3 rounds toward zero and is written as 0, never as -0.
    QTest::newRow("br -0,3 is zero, not minus zero") << br << u"-0,3"_s << u"0"_s;
    QTest::newRow("br whole number") << br << u"10"_s << u"10"_s;
    // The output uses the locale's decimal separator but never a group separator: 1234,6 gives
    // 1235, not 1.235.
    QTest::newRow("br no group separator written") << br << u"1234,6"_s << u"1235"_s;
    QTest::newRow("br half kept, no group separator") << br << u"1234,5"_s << u"1234,5"_s;
    // Trailing zeros of a kept half are dropped, so 7,500 is written as 7,5.
    QTest::newRow("br trailing zeros dropped") << br << u"7,500"_s << u"7,5"_s;

    const QString c = u"C"_s;
    QTest::newRow("point 10.4 down") << c << u"10.4"_s << u"10"_s;
    QTest::newRow("point 10.6 up") << c << u"10.6"_s << u"11"_s;
    QTest::newRow("point 10.5 kept") << c << u"10.5"_s << u"10.5"_s;
    QTest::newRow("point -10.7 toward zero") << c << u"-10.7"_s << u"-10"_s;
    QTest::newRow("point no group separator written") << c << u"12345.9"_s << u"12346"_s;
}

void tst_TextHelpers::arredondarVendaMeia()
{
    QFETCH(QString, locale);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(ArredondarVendaMeia(value, QLocale(locale)), expected);
}

// Parsing is strict in the given locale. The other locale's separator, a group separator, a
// currency sign, two commas, empty text or inf each throw std::invalid_argument instead of
// yielding a number.
void tst_TextHelpers::arredondarVendaMeiaRefusesNonNumbers_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("value");

    QTest::newRow("br letters") << u"pt_BR"_s << u"abc"_s;
    QTest::newRow("br empty") << u"pt_BR"_s << QString();
    QTest::newRow("br point as decimal separator") << u"pt_BR"_s << u"10.6"_s;
    QTest::newRow("br group separator") << u"pt_BR"_s << u"1.234,5"_s;
    QTest::newRow("br two commas") << u"pt_BR"_s << u"1,2,3"_s;
    QTest::newRow("br infinity") << u"pt_BR"_s << u"inf"_s;
    QTest::newRow("point comma as decimal separator") << u"C"_s << u"10,6"_s;
    QTest::newRow("point currency sign") << u"C"_s << u"$10.5"_s;
}

void tst_TextHelpers::arredondarVendaMeiaRefusesNonNumbers()
{
    QFETCH(QString, locale);
    QFETCH(QString, value);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ArredondarVendaMeia(value, QLocale(locale)));
}

// The typed text is wrapped in % on both sides after %, _ and backslash are each escaped with a
// backslash, so it matches anywhere as literal characters. Empty text gives %%, which matches any
// value.
void tst_TextHelpers::likeContainsPattern_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"filtro"_s << u"%filtro%"_s;
    QTest::newRow("empty matches all") << QString() << u"%%"_s;
    QTest::newRow("percent") << u"50%"_s << u"%50\\%%"_s;
    QTest::newRow("underscore") << u"a_b"_s << u"%a\\_b%"_s;
    QTest::newRow("backslash") << u"a\\b"_s << u"%a\\\\b%"_s;
    // Each character is escaped on its own: typed \% becomes \\\% between the wildcards. The
    // backslash then stands for itself and the percent stays literal.
    QTest::newRow("escape before percent") << u"\\%"_s << u"%\\\\\\%%"_s;
    // Quotes need nothing: the pattern is bound, never spliced.
    QTest::newRow("quotes unchanged") << u"D'Ávila \"x\""_s << u"%D'Ávila \"x\"%"_s;
}

void tst_TextHelpers::likeContainsPattern()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QCOMPARE(workshop::likeContainsPattern(typed), expected);
}

// Zone fields (t, tttt) outside quotes are removed together with what tied them to the time: a
// comma before them, enclosing parentheses or brackets, and any spaces left at either end. Quoted
// literals, including an escaped '' quote, are skipped whole, so a t inside them stays.
void tst_TextHelpers::stripTimeZone_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    QTest::newRow("trailing zone") << u"HH:mm:ss t"_s << u"HH:mm:ss"_s;
    QTest::newRow("12-hour") << u"h:mm:ss AP t"_s << u"h:mm:ss AP"_s;
    QTest::newRow("long zone name") << u"HH:mm:ss tttt"_s << u"HH:mm:ss"_s;
    QTest::newRow("after a comma") << u"h:mm:ss AP, t"_s << u"h:mm:ss AP"_s;
    QTest::newRow("in parentheses") << u"HH:mm:ss (t)"_s << u"HH:mm:ss"_s;
    QTest::newRow("in brackets") << u"APh:mm:ss [t]"_s << u"APh:mm:ss"_s;
    QTest::newRow("leading zone") << u"t HH:mm:ss"_s << u"HH:mm:ss"_s;
    // The literal 'h' and its point stay; only the space before t goes.
    QTest::newRow("after quoted text") << u"H:mm:ss 'h'. t"_s << u"H:mm:ss 'h'."_s;
    QTest::newRow("quoted t kept") << u"'at' HH:mm:ss t"_s << u"'at' HH:mm:ss"_s;
    QTest::newRow("escaped quote in literal") << u"HH 'o''t' mm t"_s << u"HH 'o''t' mm"_s;
    QTest::newRow("no zone") << u"HH:mm:ss"_s << u"HH:mm:ss"_s;
    // A format made only of a zone becomes empty.
    QTest::newRow("only a zone") << u"t"_s << QString();
}

void tst_TextHelpers::stripTimeZone()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(workshop::stripTimeZone(format), expected);
}

// Each row gives the text of 14:05:09 in the locale's long time format with the zone stripped, so
// en_US keeps its 12-hour form with PM.
void tst_TextHelpers::regionalLongTimeFormat_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("written"); // 14:05:09 in the resulting format

    QTest::newRow("pt_BR") << u"pt_BR"_s << u"14:05:09"_s;
    QTest::newRow("C") << u"C"_s << u"14:05:09"_s;
    QTest::newRow("en_US") << u"en_US"_s << u"2:05:09 PM"_s;
}

void tst_TextHelpers::regionalLongTimeFormat()
{
    QFETCH(QString, locale);
    QFETCH(QString, written);
    QCOMPARE(QTime(14, 5, 9).toString(workshop::regionalLongTimeFormat(QLocale(locale))), written);
}

// Whatever the regional settings, the board writes times with this format:
// no zone may survive in it, nor the punctuation that tied the zone to it.
void tst_TextHelpers::regionalLongTimeFormatHasNoZoneInAnyLocale()
{
    // Quoted literals are cut out before checking, since a t, parentheses or brackets inside
    // quotes are text, not fields.
    const QRegularExpression quoted(u"'[^']*'"_s);
    // Passing all three wildcards makes matchingLocales return every locale Qt knows.
    const auto locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                  QLocale::AnyTerritory);
    QVERIFY(!locales.isEmpty());
    for (const QLocale& locale : locales) {
        const QString format = workshop::regionalLongTimeFormat(locale);
        // The copy is needed because remove() changes the string it is called on, and the
        // untouched format is still wanted in the failure message.
        const QString unquoted = QString(format).remove(quoted);
        // The message names the locale and its format, so a failure shows which locale broke.
        const QByteArray context = (locale.name() + u": \""_s + format + u'"').toUtf8();
        QVERIFY2(!unquoted.contains(u't'), context.constData());
        QVERIFY2(!unquoted.contains(u"()"_s) && !unquoted.contains(u"[]"_s), context.constData());
        QVERIFY2(format == format.trimmed(), context.constData());
        QVERIFY2(!format.endsWith(u','), context.constData());
        // The seconds field must survive, proving that stripping removes no more than the zone.
        QVERIFY2(unquoted.contains(u's'), context.constData());
    }
}

// Hours are not wrapped at 24 and take no padding, while minutes and seconds take two digits. For
// example, 100*3600+5*60+9 = 360309 seconds gives 100:05:09. A negative count is written as zero.
void tst_TextHelpers::duration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0:00:00";
    QTest::newRow("under a minute") << qint64(59) << "0:00:59";
    QTest::newRow("over a day") << qint64(100 * 3600 + 5 * 60 + 9) << "100:05:09";
    QTest::newRow("negative reads as zero") << qint64(-5) << "0:00:00";
}

void tst_TextHelpers::duration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(workshop::durationText(seconds), text);
}

QTEST_APPLESS_MAIN(tst_TextHelpers)
#include "tst_texthelpers.moc"
