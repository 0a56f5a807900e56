// The garage's opening hours as the setting writes them, and the time of
// work intervals that falls within them, each on its own and counted once
// where they overlap.
#include "workshop/board/OpeningHours.h"

#include <QTest>

using namespace workshop;

namespace {

// Monday 2026-12-07; day 5 is Saturday, day 6 Sunday.
const QDate kMonday(2026, 12, 7);

// Seconds that wallSeconds gives for the wall-clock time h:m on the date `day` days after kMonday.
// Day 7 is the next Monday, so at(0, 0) to at(7, 0) spans one whole week.
qint64 at(int day, int h, int m = 0)
{
    return wallSeconds(kMonday.addDays(day), QTime(h, m));
}

using Intervals = std::vector<WorkInterval>;

} // namespace

// Registers Intervals with Qt's meta-type system, which QTest::addColumn<Intervals> and QFETCH
// need in order to carry a std::vector through the data table.
Q_DECLARE_METATYPE(Intervals)

class TestOpeningHours : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tidy"); // empty: refused
        QTest::addColumn<QString>("error");
        // Each row gives the input, the text parse should normalise it to (accent restored on
        // "sab", two-digit hours, single spaces), and a fragment that the refusal reason must
        // contain.
        QTest::newRow("standard") << "seg-sab 08:00-18:00" << "seg-sáb 08:00-18:00" << QString();
        QTest::newRow("accent, blanks, one-digit hour")
            << " seg - sáb  8:00 - 18:00 " << "seg-sáb 08:00-18:00" << QString();
        QTest::newRow("lunch and a short Saturday")
            << "seg-sex 08:00-12:00, seg-sex 13:00-18:00, sab 08:00-12:00"
            << "seg-sex 08:00-12:00, seg-sex 13:00-18:00, sáb 08:00-12:00" << QString();
        // 24:00 is accepted as a closing time and kept as written.
        QTest::newRow("until midnight") << "dom 20:00-24:00" << "dom 20:00-24:00" << QString();
        QTest::newRow("unknown day") << "mon-fri 08:00-18:00" << QString() << "dia desconhecido";
        QTest::newRow("days backwards") << "sab-seg 08:00-18:00" << QString() << "de segunda a domingo";
        QTest::newRow("closes before it opens") << "seg 18:00-08:00" << QString() << "fecha antes de abrir";
        QTest::newRow("overlapping hours") << "seg-sex 08:00-12:00, seg 11:00-13:00" << QString() << "sobrepõem";
        QTest::newRow("no hours") << "seg-sab" << QString() << "não é da forma";
        QTest::newRow("bad minute") << "seg 08:75-18:00" << QString() << "hora inválida";
    }

    // A row succeeds exactly when tidy is non-empty. On refusal, the reason written into why must
    // contain the row's fragment, and it is printed if it does not.
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, tidy);
        QFETCH(QString, error);
        QString why;
        const auto h = OpeningHours::parse(text, &why);
        QCOMPARE(h.has_value(), !tidy.isEmpty());
        if (h)
            QCOMPARE(h->text, tidy);
        else
            QVERIFY2(why.contains(error), qPrintable(why));
    }

    void within_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<Intervals>("work");
        QTest::addColumn<qint64>("from"); // the report's dates
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("each");  // each interval on its own
        QTest::addColumn<qint64>("once");  // overlaps counted once
        const QString standard = QStringLiteral("seg-sab 08:00-18:00");
        // Open hours are 08:00-18:00, Monday to Saturday. Each row lists work intervals and the
        // report window, then the seconds expected when summed interval by interval and when
        // overlaps are counted once.
        QTest::newRow("inside") << standard << Intervals{{at(0, 9), at(0, 10)}} << at(0, 0) << at(1, 0) << qint64(3600)
                                << qint64(3600);
        // A job from Monday 16:00 to Tuesday 10:00. Monday's report counts only 16:00-18:00 (7200
        // s), and the next row's Tuesday report counts only 08:00-10:00 (7200 s).
        QTest::newRow("left running overnight")
            << standard << Intervals{{at(0, 16), at(1, 10)}} << at(0, 0) << at(1, 0) << qint64(7200) << qint64(7200);
        QTest::newRow("overnight, the next day's report")
            << standard << Intervals{{at(0, 16), at(1, 10)}} << at(1, 0) << at(2, 0) << qint64(7200) << qint64(7200);
        // Within 08:00-18:00 the three intervals give 4 h + 2 h + 2 h = 28800 s each on its own,
        // while their union, 08:00-13:00, is 5 h.
        QTest::newRow("three repairs running together")
            << standard << Intervals{{at(0, 8), at(0, 12)}, {at(0, 9), at(0, 11)}, {at(0, 11), at(0, 13)}} << at(0, 0)
            << at(1, 0) << qint64(4 * 3600 + 2 * 3600 + 2 * 3600) << qint64(5 * 3600);
        // Six open days of ten hours each give 6 × 36000 s; Sunday contributes nothing.
        QTest::newRow("one repair of a whole week")
            << standard << Intervals{{at(0, 0), at(7, 0)}} << at(0, 0) << at(7, 0) << qint64(6 * 36000)
            << qint64(6 * 36000);
        QTest::newRow("Sunday is closed")
            << standard << Intervals{{at(6, 9), at(6, 12)}} << at(6, 0) << at(7, 0) << qint64(0) << qint64(0);
        // Wednesday 11:00-14:00 against 08:00-12:00 and 13:00-18:00 keeps 11:00-12:00 and
        // 13:00-14:00, which is 7200 s.
        QTest::newRow("lunch left out")
            << QStringLiteral("seg-sex 08:00-12:00, seg-sex 13:00-18:00") << Intervals{{at(2, 11), at(2, 14)}}
            << at(2, 0) << at(3, 0) << qint64(7200) << qint64(7200);
        // Intervals that only meet at 10:00 share no time, so both counts are 7200 s.
        QTest::newRow("touching intervals")
            << standard << Intervals{{at(0, 9), at(0, 10)}, {at(0, 10), at(0, 11)}} << at(0, 0) << at(1, 0)
            << qint64(7200) << qint64(7200);
    }

    void within()
    {
        QFETCH(QString, hours);
        QFETCH(Intervals, work);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(qint64, each);
        QFETCH(qint64, once);
        // Parsed without a reason pointer; the QVERIFY stops the row if the hours text is refused.
        const auto h = OpeningHours::parse(hours);
        QVERIFY(h);
        // open holds the opening intervals between from and to. Both sums are taken against it, so
        // time outside the report window or outside opening hours is never counted.
        const Intervals open = h->openBetween(from, to);
        QCOMPARE(secondsWithin(work, open), each);
        QCOMPARE(unionWithin(work, open), once);
    }

    // Where the setting comes from: the environment over the file, the
    // standard hours without either, an error for a value not in the form.
    void setting()
    {
        // Points the settings file at a path that does not exist and clears the variable. Neither
        // can then supply hours, so the built-in default is reported with origin "padrão".
        qputenv("VANTOREL_CONF", "/nonexistent/vantorel.conf");
        qunsetenv("VANTOREL_OPENING_HOURS");
        QString origin;
        auto h = openingHoursSetting(nullptr, &origin);
        QVERIFY(h);
        QCOMPARE(h->text, QStringLiteral("seg-sáb 08:00-18:00"));
        QCOMPARE(origin, QStringLiteral("padrão"));
        qputenv("VANTOREL_OPENING_HOURS", "seg-sex 07:00-17:00");
        h = openingHoursSetting(nullptr, &origin);
        QVERIFY(h);
        QCOMPARE(h->text, QStringLiteral("seg-sex 07:00-17:00"));
        QCOMPARE(origin, QStringLiteral("ambiente VANTOREL_OPENING_HOURS"));
        qputenv("VANTOREL_OPENING_HOURS", "todo dia");
        QString error;
        // With an invalid value the result is empty, and the error names the source the value came
        // from.
        QVERIFY(!openingHoursSetting(&error));
        QVERIFY2(error.startsWith(QStringLiteral("horário de funcionamento inválido (ambiente VANTOREL_OPENING_HOURS)")),
                 qPrintable(error));
        // Cleared so that later tests see no leftover value.
        qunsetenv("VANTOREL_OPENING_HOURS");
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestOpeningHours)
#include "tst_openinghours.moc"
