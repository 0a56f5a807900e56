/*
 * Tests three pure rules of the workshop board, each fed from a data table and given its inputs
 * directly. The first is the countdown strip: colour, whether a time is shown and its text, from a
 * promised date and time, an injected clock and a display format. The second is the waiting-list
 * row colouring: it maps status, invoice date, order kind and warranty flag to a numbered rule
 * with colours and a name. The third is the choice of status picture: it walks the applicable
 * rules and asks an existence check, either a recording lambda or the real folder, for each
 * candidate file.
 */
#include "workshop/board/BoardRules.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace workshop;
using namespace Qt::StringLiterals;

namespace {

// The board's clock is injected; every case runs on this day.
const QDate kToday(2024, 3, 14);

// Every clock value falls on kToday, so cases differ only in time of day; the optional
// milliseconds exist to show that the rule drops them.
QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(kToday, QTime(h, m, s, ms));
}

} // namespace

// Slots are declared here and defined below; QTest feeds each rows from the _data slot of the same
// name.
class tst_BoardRules : public QObject
{
    Q_OBJECT

private slots:
    void remainingTime_data();
    void remainingTime();
    void waitingListColours_data();
    void waitingListColours();
    void waitingListRuleNamesAreDistinct();
    void statusPictureFile_data();
    void statusPictureFile();
    void statusPictureFileLooksOnDisk();
};

// Columns: promised date and time, the clock, the format the remaining time is written in, the
// expected strip name, whether a time is shown, and its text.
void tst_BoardRules::remainingTime_data()
{
    QTest::addColumn<QDate>("promisedDate");
    QTest::addColumn<QTime>("promisedTime");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("strip");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");

    const QString h24 = u"HH:mm:ss"_s;
    const QString h12 = u"h:mm:ss AP"_s;
    const QString noLeadingZero = u"H:mm:ss"_s;
    const QDate tomorrow = kToday.addDays(1);
    const QDate yesterday = kToday.addDays(-1);
    const QTime five(17, 0, 0);
    // The text expected once the promised moment has passed, in place of a time.
    const QString esgotado = u"ESGOTADO"_s;

    // A later day: green and no time, whatever the times of day.
    QTest::newRow("tomorrow") << tomorrow << five << at(14, 20, 15) << h24 << u"green"_s << false << QString();
    QTest::newRow("tomorrow, earlier hour") << tomorrow << QTime(8, 0) << at(23, 59, 59) << h24 << u"green"_s
                                            << false << QString();
    QTest::newRow("tomorrow, no time") << tomorrow << QTime() << at(12, 0, 0) << h24 << u"green"_s << false
                                       << QString();

    // The day itself: the times of day decide.
    QTest::newRow("today, time left") << kToday << five << at(14, 20, 15) << h24 << u"orange"_s << true
                                      << u"02:39:45"_s;
    // Promise equals the clock: 17:00:00 minus 17:00:00 leaves zero, so the strip is already red
    // but the time is still shown as 00:00:00, not the overdue text.
    QTest::newRow("today, on the second") << kToday << five << at(17, 0, 0) << h24 << u"red"_s << true
                                          << u"00:00:00"_s;
    // One second past the promise is the first moment the overdue text replaces the time.
    QTest::newRow("today, one second late") << kToday << five << at(17, 0, 1) << h24 << u"red"_s << true
                                            << esgotado;
    // Promised 23:59:59 with the clock at 00:00:00 leaves 23:59:59, the largest countdown a
    // same-day promise can give.
    QTest::newRow("today, just after midnight") << kToday << QTime(23, 59, 59) << at(0, 0, 0) << h24
                                                << u"orange"_s << true << u"23:59:59"_s;
    // Milliseconds of the clock are dropped before comparing and subtracting.
    QTest::newRow("today, clock milliseconds before") << kToday << five << at(16, 59, 59, 999) << h24
                                                      << u"orange"_s << true << u"00:00:01"_s;
    // 17:00:00.999 is cut to 17:00:00, equal to the promise, so it is red with 00:00:00 rather
    // than overdue.
    QTest::newRow("today, clock milliseconds after") << kToday << five << at(17, 0, 0, 999) << h24
                                                     << u"red"_s << true << u"00:00:00"_s;

    // An earlier day is overdue at any hour.
    QTest::newRow("yesterday, later hour") << yesterday << five << at(10, 0, 0) << h24 << u"red"_s << true
                                           << esgotado;
    QTest::newRow("yesterday, earlier hour") << yesterday << QTime(9, 0) << at(10, 0, 0) << h24 << u"red"_s
                                             << true << esgotado;
    // A date far in the past with a late hour stays overdue; only the day decides once it is
    // earlier.
    QTest::newRow("long past, late hour") << QDate(1899, 12, 30) << QTime(23, 59, 59) << at(0, 0, 1) << h24
                                          << u"red"_s << true << esgotado;

    // No promised date is judged as today, no promised time as midnight.
    QTest::newRow("no date, time left") << QDate() << five << at(14, 20, 15) << h24 << u"orange"_s << true
                                        << u"02:39:45"_s;
    // With no date the promise is taken as today, so 17:00:01 against 17:00 is one second late.
    QTest::newRow("no date, late") << QDate() << five << at(17, 0, 1) << h24 << u"red"_s << true << esgotado;
    // No time means midnight, so at 10:00 of the same day the promise is ten hours past.
    QTest::newRow("no time, morning") << kToday << QTime() << at(10, 0, 0) << h24 << u"red"_s << true
                                      << esgotado;
    QTest::newRow("no time, midnight") << kToday << QTime() << at(0, 0, 0) << h24 << u"red"_s << true
                                       << u"00:00:00"_s;
    // 00:00:00.500 loses its milliseconds and equals the implied midnight: red, zero shown.
    QTest::newRow("no date nor time, midnight") << QDate() << QTime() << at(0, 0, 0, 500) << h24 << u"red"_s
                                                << true << u"00:00:00"_s;

    // Other clocks give the same order as the 24-hour one: "9:00:00 AM"
    // sorts after "10:00:00 AM" as a text, but 9 o'clock is still earlier.
    QTest::newRow("12-hour, 9 before 10") << kToday << QTime(10, 0) << at(9, 0, 0) << h12 << u"orange"_s << true
                                          << u"1:00:00 AM"_s;
    // Had the rule compared formatted texts, these rows would come out reversed; they pin the
    // comparison to real times.
    QTest::newRow("12-hour, 10 after 9") << kToday << QTime(9, 0) << at(10, 0, 0) << h12 << u"red"_s << true
                                         << esgotado;
    // Promise 13:00, clock 11:00: two hours left, written in the 12-hour format as the time of day
    // 2:00:00 AM.
    QTest::newRow("12-hour, morning before afternoon") << kToday << QTime(13, 0) << at(11, 0, 0) << h12
                                                       << u"orange"_s << true << u"2:00:00 AM"_s;
    QTest::newRow("12-hour, afternoon after morning") << kToday << QTime(11, 0) << at(13, 0, 0) << h12
                                                      << u"red"_s << true << esgotado;
    // The time left is written as a time of day, so none left is midnight.
    QTest::newRow("12-hour, on the second") << kToday << QTime(10, 0) << at(10, 0, 0) << h12 << u"red"_s << true
                                            << u"12:00:00 AM"_s;
    // H:mm:ss writes one hour left without a leading zero, 1:00:00.
    QTest::newRow("no leading zero, 9 before 10") << kToday << QTime(10, 0) << at(9, 0, 0) << noLeadingZero
                                                  << u"orange"_s << true << u"1:00:00"_s;
    QTest::newRow("no leading zero, 10 after 9") << kToday << QTime(9, 0) << at(10, 0, 0) << noLeadingZero
                                                 << u"red"_s << true << esgotado;
}

// The strip is compared through stripName, so the test checks the name the rule maps each strip
// to.
void tst_BoardRules::remainingTime()
{
    QFETCH(QDate, promisedDate);
    QFETCH(QTime, promisedTime);
    QFETCH(QDateTime, now);
    QFETCH(QString, format);
    QFETCH(QString, strip);
    QFETCH(bool, shown);
    QFETCH(QString, text);

    const RemainingTime result = workshop::remainingTime(promisedDate, promisedTime, now, format);
    QCOMPARE(stripName(result.strip), strip);
    QCOMPARE(result.timeShown, shown);
    QCOMPARE(result.text, text);
}

// Colours are compared as uints against literal values; the name column is what
// waitingListRuleName gives for the rule number.
void tst_BoardRules::waitingListColours_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("dtfatura");
    QTest::addColumn<QString>("tipopedido");
    QTest::addColumn<QString>("osgarantia");
    QTest::addColumn<int>("rule");
    QTest::addColumn<uint>("background");
    QTest::addColumn<uint>("text");
    QTest::addColumn<QString>("name");

    const uint black = 0x000000;
    const uint white = 0xFFFFFF;
    const uint yellow = 0xFFFF00;
    // Any non-empty invoice date counts as invoiced in these rows.
    const QString invoiced = u"2024-03-01"_s;

    // The rows the waiting list holds in practice.
    QTest::newRow("under inspection") << u"I"_s << QString() << u"I"_s << u"N"_s << 1 << 0x800080u << yellow
                                      << u"inspection"_s;
    QTest::newRow("approved") << u"A"_s << QString() << u"E"_s << u"N"_s << 2 << 0xC0DCC0u << black
                              << u"approved"_s;
    QTest::newRow("warranty under inspection") << u"I"_s << QString() << u"I"_s << u"S"_s << 8 << yellow << black
                                               << u"warranty"_s;
    QTest::newRow("bonus under inspection") << u"I"_s << QString() << u"B"_s << u"N"_s << 9 << black << white
                                            << u"bonus"_s;
    // Bonus kind keeps rule 9 even with the warranty flag set, so bonus ranks above warranty.
    QTest::newRow("bonus under warranty") << u"A"_s << QString() << u"B"_s << u"S"_s << 9 << black << white
                                          << u"bonus"_s;

    // The other rules, each over the ones before it.
    QTest::newRow("invoiced") << u"A"_s << invoiced << u"I"_s << u"N"_s << 3 << 0x008000u << white
                              << u"invoiced"_s;
    // Status E with an invoice date gives rule 4, so delivered ranks above invoiced (rule 3).
    QTest::newRow("delivered, invoiced") << u"E"_s << invoiced << u"I"_s << u"N"_s << 4 << 0x00D7D7u << black
                                         << u"delivered"_s;
    QTest::newRow("awaiting parts") << u"P"_s << QString() << u"I"_s << u"N"_s << 5 << 0x808080u << white
                                    << u"awaiting-parts"_s;
    QTest::newRow("on hold") << u"O"_s << QString() << u"I"_s << u"N"_s << 6 << 0x0000FFu << white
                             << u"on-hold"_s;
    QTest::newRow("estimate kind") << u"O"_s << QString() << u"O"_s << u"N"_s << 7 << 0x800000u << white
                                   << u"estimate-kind"_s;
    QTest::newRow("warranty over invoiced") << u"A"_s << invoiced << u"I"_s << u"S"_s << 8 << yellow << black
                                            << u"warranty"_s;
    // Status R with every other condition also true still gives rule 10, the highest.
    QTest::newRow("awaiting pickup over everything") << u"R"_s << invoiced << u"B"_s << u"S"_s << 10 << 0xFF7D7Du
                                                     << black << u"awaiting-pickup"_s;

    // Codes are compared exactly.
    QTest::newRow("no rule") << u"F"_s << QString() << u"I"_s << u"N"_s << 0 << 0u << 0u << u"none"_s;
    // Lower case, a trailing space and empty fields all match no rule: codes are neither folded
    // nor trimmed.
    QTest::newRow("lower-case status") << u"i"_s << QString() << u"b"_s << u"s"_s << 0 << 0u << 0u << u"none"_s;
    QTest::newRow("padded status") << u"I "_s << QString() << u"I"_s << u"N"_s << 0 << 0u << 0u << u"none"_s;
    QTest::newRow("all empty") << QString() << QString() << QString() << QString() << 0 << 0u << 0u
                               << u"none"_s;
}

void tst_BoardRules::waitingListColours()
{
    QFETCH(QString, status);
    QFETCH(QString, dtfatura);
    QFETCH(QString, tipopedido);
    QFETCH(QString, osgarantia);
    QFETCH(int, rule);
    QFETCH(uint, background);
    QFETCH(uint, text);
    QFETCH(QString, name);

    const RowColours colours = workshop::waitingListColours(status, dtfatura, tipopedido, osgarantia);
    QCOMPARE(colours.rule, rule);
    QCOMPARE(waitingListRuleName(colours.rule), name);
    // For rule 0 the colours carry no meaning, so only matched rows check them.
    if (rule != 0) {
        QCOMPARE(colours.background, background);
        QCOMPARE(colours.text, text);
    }
}

// Support reads the rule of each row from a print-out, so no two rules may
// share a name and no number outside them may pass for one.
void tst_BoardRules::waitingListRuleNamesAreDistinct()
{
    QSet<QString> names;
    // Rules 1 to 10 must each have a real name, and the set of ten must hold ten entries, so none
    // repeats.
    for (int rule = 1; rule <= 10; ++rule) {
        const QString name = waitingListRuleName(rule);
        QVERIFY2(name != u"none"_s, qPrintable(QString::number(rule)));
        names.insert(name);
    }
    QCOMPARE(names.size(), 10);
    // Numbers outside 1 to 10, on both sides, fall back to the name of no rule.
    QCOMPARE(waitingListRuleName(0), u"none"_s);
    QCOMPARE(waitingListRuleName(11), u"none"_s);
    QCOMPARE(waitingListRuleName(-1), u"none"_s);
}

void tst_BoardRules::statusPictureFile_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tipopedido");
    QTest::addColumn<QString>("osgarantia");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");

    // The seven picture files of the applicable rules; rows that pass this list have every
    // candidate present.
    const QStringList all{u"EmInspecao.png"_s,          u"Aprovado.png"_s,    u"AguardandoPeca.png"_s,
                          u"AguardandoAprovacao.png"_s, u"EmOrcamento.png"_s, u"EmGarantia.png"_s,
                          u"EmBonificacao.png"_s};

    // Row names carry each rule's position; in these rows the later applicable rule wins when
    // several apply.
    QTest::newRow("1 inspection") << u"I"_s << u"I"_s << u"N"_s << all << u"EmInspecao.png"_s;
    QTest::newRow("2 approved") << u"A"_s << u"E"_s << u"N"_s << all << u"Aprovado.png"_s;
    QTest::newRow("3 awaiting parts") << u"P"_s << u"I"_s << u"N"_s << all << u"AguardandoPeca.png"_s;
    QTest::newRow("4 awaiting approval") << u"O"_s << u"I"_s << u"N"_s << all << u"AguardandoAprovacao.png"_s;
    QTest::newRow("5 estimate") << u"I"_s << u"O"_s << u"N"_s << all << u"EmOrcamento.png"_s;
    QTest::newRow("6 warranty") << u"A"_s << u"I"_s << u"S"_s << all << u"EmGarantia.png"_s;
    QTest::newRow("7 bonus over warranty") << u"I"_s << u"B"_s << u"S"_s << all << u"EmBonificacao.png"_s;

    // The last applicable rule with a file wins; a missing file does not
    // end the search.
    QTest::newRow("bonus missing, warranty shown")
        << u"I"_s << u"B"_s << u"S"_s << QStringList{u"EmInspecao.png"_s, u"EmGarantia.png"_s}
        << u"EmGarantia.png"_s;
    // With bonus and warranty files absent the search keeps going back until inspection, whose
    // file is present.
    QTest::newRow("bonus and warranty missing, inspection shown")
        << u"I"_s << u"B"_s << u"S"_s << QStringList{u"EmInspecao.png"_s} << u"EmInspecao.png"_s;
    // Inspection and bonus apply but neither file is present; the warranty file is there, yet with
    // osgarantia N its rule does not apply, so nothing is chosen.
    QTest::newRow("files of other rules are not used")
        << u"I"_s << u"B"_s << u"N"_s << QStringList{u"Aprovado.png"_s, u"EmGarantia.png"_s} << QString();

    // Nothing applies or nothing is there: the caller shows its design picture.
    QTest::newRow("no file at all") << u"A"_s << u"B"_s << u"S"_s << QStringList() << QString();
    // Status R with an ordinary kind matches none of the seven picture rules.
    QTest::newRow("no rule applies") << u"R"_s << u"I"_s << u"N"_s << all << QString();
    QTest::newRow("codes compared exactly") << u"i"_s << u"b "_s << u"s"_s << all << QString();
}

void tst_BoardRules::statusPictureFile()
{
    QFETCH(QString, status);
    QFETCH(QString, tipopedido);
    QFETCH(QString, osgarantia);
    QFETCH(QStringList, present);
    QFETCH(QString, expected);

    // The folder path is relative and never touched on disk; existence is answered only by the
    // lambda below.
    const QDir folder(u"imagens/status"_s);
    QSet<QString> files;
    for (const QString& name : present)
        files.insert(folder.filePath(name));
    QStringList asked;
    // Records every path the rule asks about, so the test can check where it looks as well as what
    // it picks.
    const auto exists = [&](const QString& path) {
        asked << path;
        return files.contains(path);
    };

    const QString chosen = workshop::statusPictureFile(status, tipopedido, osgarantia, folder.path(), exists);
    // An empty expectation means a null QString, the signal for the caller to keep its design
    // picture.
    QCOMPARE(chosen, expected.isEmpty() ? QString() : folder.filePath(expected));
    // Every probe must lie directly under the given folder, joined with '/'.
    for (const QString& path : std::as_const(asked))
        QVERIFY2(path.startsWith(folder.path() + u'/'), qPrintable(path));
}

// Without a file test of its own the rule looks at the folder itself, and
// sees a picture replaced or removed since the last painting.
void tst_BoardRules::statusPictureFileLooksOnDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Creates an empty file; only its presence matters to the rule.
    const auto touch = [&](const QString& name) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    touch(u"EmInspecao.png"_s);

    // Only the inspection file exists, so even with warranty applicable the inspection picture is
    // chosen.
    QCOMPARE(workshop::statusPictureFile(u"I"_s, u"I"_s, u"S"_s, dir.path()), dir.filePath(u"EmInspecao.png"_s));

    touch(u"EmGarantia.png"_s);
    // The same call made again now sees the new warranty file and prefers it, so no earlier answer
    // is reused.
    QCOMPARE(workshop::statusPictureFile(u"I"_s, u"I"_s, u"S"_s, dir.path()), dir.filePath(u"EmGarantia.png"_s));

    QVERIFY(QFile::remove(dir.filePath(u"EmGarantia.png"_s)));
    QVERIFY(QFile::remove(dir.filePath(u"EmInspecao.png"_s)));
    // With both files gone no picture is chosen, and an empty result comes back.
    QCOMPARE(workshop::statusPictureFile(u"I"_s, u"I"_s, u"S"_s, dir.path()), QString());
}

QTEST_GUILESS_MAIN(tst_BoardRules)
#include "tst_boardrules.moc"
