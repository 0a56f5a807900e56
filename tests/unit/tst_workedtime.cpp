// Time worked on a repair, from its start and finish stamps and the pause,
// resume, finish and reopen rows of the log.
#include "workshop/repair/WorkedTime.h"

#include <QRegularExpression>
#include <QTest>

using namespace workshop;

namespace {

// Friday 2026-12-11; day 1 is Saturday, 3 is Monday.
const QDate kDay0(2026, 12, 11);

// "S0 08:00 P0 12:00 R0 13:00 F0 17:00": kind letter, day after kDay0, time.
// Letters: S start, P pause, R resume, F finish, A reopen.
std::vector<RepairEvent> events(const QString& text)
{
    std::vector<RepairEvent> out;
    // Each match is a kind letter, a day offset, HH:MM and optional :SS. When the seconds are
    // absent, the capture is empty and toInt() gives 0.
    static const QRegularExpression re(QStringLiteral("([SPRFA])(\\d+) (\\d\\d):(\\d\\d)(?::(\\d\\d))?"));
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        RepairEvent e;
        const QChar k = m.captured(1).at(0);
        // The regex admits only S, P, R, F and A, so whatever reaches the last branch is A, a
        // reopen.
        e.kind = k == u'S'   ? RepairEventKind::Start
            : k == u'P'      ? RepairEventKind::Pause
            : k == u'R'      ? RepairEventKind::Resume
            : k == u'F'      ? RepairEventKind::Finish
                             : RepairEventKind::Reopen;
        // The day number counts days after kDay0, so R3 is Monday.
        e.at = wallSeconds(kDay0.addDays(m.captured(2).toInt()),
                           QTime(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt()));
        out.push_back(e);
    }
    return out;
}

// Wall-clock seconds at the given hour and minute on the day that lies `day` days after kDay0.
qint64 at(int day, int h, int m = 0)
{
    return wallSeconds(kDay0.addDays(day), QTime(h, m));
}

constexpr qint64 H = 3600;

// "0:14400 1:1800": seconds worked on each day after kDay0 that has any,
// day by day as the report counts them.
QString byDayText(const WorkedTime& w)
{
    // Every calendar date is walked from the first interval's start date to the last interval's
    // end date, and secondsBetween is asked for each midnight-to-midnight window. Days with
    // nothing are skipped, so the weekend row reads "0:7200 3:5400". No intervals give an empty
    // string.
    QStringList parts;
    if (w.intervals.isEmpty())
        return {};
    for (QDate day = wallDate(w.intervals.first().from); day <= wallDate(w.intervals.last().to);
         day = day.addDays(1)) {
        const qint64 s = w.secondsBetween(wallSeconds(day, QTime(0, 0)), wallSeconds(day.addDays(1), QTime(0, 0)));
        if (s > 0)
            parts << QStringLiteral("%1:%2").arg(kDay0.daysTo(day)).arg(s);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class tst_WorkedTime : public QObject
{
    Q_OBJECT

private slots:
    void worked_data();
    void worked();
    void eventsInAnyOrder();
    void wallClock();
};

void tst_WorkedTime::worked_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<qint64>("until"); // the server's now
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("pauses");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("byDay");

    const qint64 monNoon = at(3, 12);
    QTest::newRow("no pause rows: start to finish")
        << "S0 08:00 F0 17:30" << monNoon << 9 * H + 1800 << 0 << false << QString("0:%1").arg(9 * H + 1800);
    QTest::newRow("lunch") << "S0 08:00 P0 12:00 R0 13:00 F0 17:00" << monNoon << 8 * H << 1 << false
                           << QString("0:%1").arg(8 * H);
    // 14:00–18:00 on Friday is 4 h and 08:00–10:00 on Saturday is 2 h, for 6 h split over two days
    // with one pause.
    QTest::newRow("overnight, waiting for a part")
        << "S0 14:00 P0 18:00 R1 08:00 F1 10:00" << monNoon << 6 * H << 1 << false
        << QString("0:%1 1:%2").arg(4 * H).arg(2 * H);
    QTest::newRow("over the weekend")
        << "S0 16:00 P0 18:00 R3 08:00 F3 09:30" << monNoon << 3 * H + 1800 << 1 << false
        << QString("0:%1 3:%2").arg(2 * H).arg(H + 1800);
    QTest::newRow("several pauses")
        << "S0 08:00 P0 09:00 R0 09:30 P0 10:00 R0 11:00 P0 12:00 R0 12:15 F0 13:15" << monNoon << 3 * H + 1800 << 3
        << false << QString("0:%1").arg(3 * H + 1800);
    QTest::newRow("worked across midnight") << "S0 22:00 F1 02:00" << monNoon << 4 * H << 0 << false
                                            << QString("0:%1 1:%2").arg(2 * H).arg(2 * H);
    // A pause still open at the finish runs to the finish: only 08:00–10:00 counts, not the time
    // up to 09:00 the next day.
    QTest::newRow("pause left open: it ends at the finish")
        << "S0 08:00 P0 10:00 F1 09:00" << monNoon << 2 * H << 1 << false << QString("0:%1").arg(2 * H);
    QTest::newRow("pause and resume in the same second")
        << "S0 08:00 P0 10:00 R0 10:00 F0 11:00" << monNoon << 3 * H << 1 << false << QString("0:%1").arg(3 * H);
    // A resume stamped before its pause removes no time: 08:00–11:00 is 3 h.
    QTest::newRow("resume stamped before its pause: no time paused")
        << "S0 08:00 P0 10:00 R0 09:00 F0 11:00" << monNoon << 3 * H << 1 << false << QString("0:%1").arg(3 * H);
    // 08:00–10:00 on day 0 plus 09:00–09:45 (2700 s) on day 1; the night between the finish and
    // the reopen is not counted.
    QTest::newRow("reopen starts a new interval, the gap is not worked")
        << "S0 08:00 F0 10:00 A1 09:00 F1 09:45" << monNoon << 2 * H + 2700 << 0 << false
        << QString("0:%1 1:2700").arg(2 * H);
    // 08:00–09:00 counts before the pause left open at 10:00. After the reopen, 08:00–08:30 and
    // 09:00–10:00 count, and both pause rows are counted.
    QTest::newRow("pause open at a finish, then a reopen")
        << "S0 08:00 P0 09:00 F0 10:00 A1 08:00 P1 08:30 R1 09:00 F1 10:00" << monNoon << H + 1800 + H << 2 << false
        << QString("0:%1 1:%2").arg(H).arg(1800 + H);
    // With no finish, time runs to `until`: Monday 08:00 to noon is 4 h.
    QTest::newRow("under repair: up to now") << "S3 08:00" << monNoon << 4 * H << 0 << false
                                             << QString("3:%1").arg(4 * H);
    // Paused is true when the last pause has no resume, and the time stops at that pause.
    QTest::newRow("paused now") << "S3 08:00 P3 10:00" << monNoon << 2 * H << 1 << true << QString("3:%1").arg(2 * H);
    QTest::newRow("resumed now") << "S3 08:00 P3 09:00 R3 11:00" << monNoon << 2 * H << 1 << false
                                 << QString("3:%1").arg(2 * H);
    // The first of each repeated row is the one that counts: 08:00–09:00 plus 10:00–11:00 gives 2
    // h.
    QTest::newRow("repeated rows are ignored")
        << "S0 08:00 S0 08:05 P0 09:00 P0 09:10 R0 10:00 F0 11:00 F0 11:01" << monNoon << 2 * H << 1 << false
        << QString("0:%1").arg(2 * H);
    // A finished repair's own finish stamp is the end of all its time.
    QTest::newRow("finish stamped before the start: nothing, never negative")
        << "S0 10:00 F0 09:00" << at(0, 9) << qint64(0) << 0 << false << QString();
    // A start after the server's now yields no time rather than a negative count.
    QTest::newRow("clock ahead of now: nothing") << "S3 13:00" << monNoon << qint64(0) << 0 << false << QString();
    // Rows before the start are ignored, including their pause, so only 08:00–09:00 counts and
    // pauses stays 0.
    QTest::newRow("rows stamped before the start are ignored")
        << "A0 07:00 P0 07:10 R0 07:20 F0 07:30 S0 08:00 F0 09:00" << monNoon << H << 0 << false
        << QString("0:%1").arg(H);
    QTest::newRow("never started") << "" << monNoon << qint64(0) << 0 << false << QString();
}

void tst_WorkedTime::worked()
{
    QFETCH(QString, events);
    QFETCH(qint64, until);
    QFETCH(qint64, seconds);
    QFETCH(int, pauses);
    QFETCH(bool, paused);
    QFETCH(QString, byDay);
    // The helper is called as ::events because the QFETCH local named events hides it.
    const WorkedTime w = workedTime(::events(events), until);
    QCOMPARE(w.seconds(), seconds);
    QCOMPARE(w.pauses, pauses);
    QCOMPARE(w.paused, paused);
    QCOMPARE(byDayText(w), byDay);
    // Whatever the log, no interval may end before it begins.
    for (const WorkInterval& i : w.intervals)
        QVERIFY(i.to >= i.from);
}

// The log is read without an order the terminal could rely on, and a finish
// and a reopen in the same second must come out as finish-then-reopen.
void tst_WorkedTime::eventsInAnyOrder()
{
    // The expected total is 08:00–09:00, 09:30–10:00 and, after the reopen, 10:00–11:00: 2.5 h in
    // three intervals. Reversing the vector must give the same total.
    std::vector<RepairEvent> e = events("F0 10:00 A0 10:00 S0 08:00 F0 11:00 P0 09:00 R0 09:30");
    const WorkedTime a = workedTime(e, at(3, 0));
    std::reverse(e.begin(), e.end());
    const WorkedTime b = workedTime(e, at(3, 0));
    QCOMPARE(a.seconds(), 2 * H + 1800);
    QCOMPARE(b.seconds(), a.seconds());
    QCOMPARE(a.intervals.size(), 3);

    // Worked seconds inside a window: the report's dates.
    const WorkedTime c = workedTime(events("S0 22:00 P1 01:00 R1 07:00 F1 08:00"), at(3, 0));
    // Window day 1 holds 00:00–01:00 and 07:00–08:00; day 0 holds 22:00–24:00.
    QCOMPARE(c.secondsBetween(at(1, 0), at(2, 0)), 2 * H);
    QCOMPARE(c.secondsBetween(at(0, 0), at(1, 0)), 2 * H);
    QCOMPARE(c.secondsBetween(at(2, 0), at(3, 0)), qint64(0));
}

// wallSeconds counts plain seconds from 1970-01-01 00:00 with no zone, so earlier moments are
// negative. wallDate takes the day a second falls in, so -3600 gives 1969-12-31.
void tst_WorkedTime::wallClock()
{
    QCOMPARE(wallSeconds(QDate(1970, 1, 1), QTime(0, 0)), qint64(0));
    QCOMPARE(wallSeconds(QDate(1969, 12, 31), QTime(23, 0)), qint64(-3600));
    QCOMPARE(wallDate(-3600), QDate(1969, 12, 31));
    QCOMPARE(wallDate(wallSeconds(QDate(2026, 12, 13), QTime(23, 59, 59))), QDate(2026, 12, 13));
    // A null date yields -1.
    QCOMPARE(wallSeconds(QVariant(), QVariant(QTime(8, 0))), qint64(-1));
    // A server-side difference from 1970-01-01 gives the same number.
    QCOMPARE(wallSeconds(QDate(2026, 12, 13), QTime(8, 0)) % 86400, qint64(8 * 3600));
}

QTEST_APPLESS_MAIN(tst_WorkedTime)
#include "tst_workedtime.moc"
