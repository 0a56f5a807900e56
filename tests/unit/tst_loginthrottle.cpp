// The wait after wrong passwords in a row: how long, for which name, from
// when, and that a right password clears it. A fake clock, no real waits.
#include "workshop/login/LoginThrottle.h"

#include <QTest>

class TestLoginThrottle : public QObject
{
    Q_OBJECT

private slots:
    void waitGrowsToItsCeiling_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("seconds");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("two") << 2 << 0;
        QTest::newRow("third") << 3 << 2;
        QTest::newRow("fourth") << 4 << 4;
        QTest::newRow("fifth") << 5 << 8;
        QTest::newRow("sixth") << 6 << 16;
        QTest::newRow("seventh: the ceiling") << 7 << 30;
        QTest::newRow("many: still the ceiling, never more") << 1000000 << 30;
    }

    void waitGrowsToItsCeiling()
    {
        QFETCH(int, failures);
        QFETCH(int, seconds);
        QCOMPARE(workshop::LoginThrottle::waitSeconds(failures), seconds);
    }

    // Counted from the last wrong password; per name, whatever its case and
    // blanks; a right one clears it, and a wait always ends.
    void countsDownPerName()
    {
        qint64 now = 1000;
        workshop::LoginThrottle t([&now] { return now; });
        for (int i = 0; i < 2; ++i)
            t.failed(QStringLiteral("MARIA"));
        QCOMPARE(t.remainingMs(QStringLiteral("MARIA")), 0);
        t.failed(QStringLiteral(" maria "));
        QCOMPARE(t.failures(QStringLiteral("MARIA")), 3);
        QCOMPARE(t.remainingMs(QStringLiteral("MARIA")), 2000);
        QCOMPARE(t.remainingMs(QStringLiteral("CARLOS")), 0); // another name is not held
        now += 1500;
        QCOMPARE(t.remainingMs(QStringLiteral("MARIA")), 500);
        now += 500;
        QCOMPARE(t.remainingMs(QStringLiteral("MARIA")), 0);
        t.failed(QStringLiteral("MARIA"));
        QCOMPARE(t.remainingMs(QStringLiteral("MARIA")), 4000);
        for (int i = 0; i < 20; ++i)
            t.failed(QStringLiteral("MARIA"));
        QCOMPARE(t.remainingMs(QStringLiteral("MARIA")), 30000);
        now += 30000;
        QCOMPARE(t.remainingMs(QStringLiteral("MARIA")), 0); // a wait, never a lock
        t.succeeded(QStringLiteral("Maria"));
        QCOMPARE(t.failures(QStringLiteral("MARIA")), 0);
        t.failed(QStringLiteral("MARIA"));
        QCOMPARE(t.remainingMs(QStringLiteral("MARIA")), 0); // counting starts again
    }
};

QTEST_GUILESS_MAIN(TestLoginThrottle)
#include "tst_loginthrottle.moc"
