// The board's change probe without a server: when a probe's answer asks for
// a refresh, and how its timing is read from the settings file and the
// environment.
#include "data/connection/ConnectionSettings.h"
#include "data/connection/DbError.h"
#include "workshop/board/BoardProbe.h"
#include "workshop/board/BoardTiming.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using workshop::BoardMark;

namespace {

const QDateTime kAt(QDate(2026, 12, 13), QTime(10, 0, 0));

// A row as the server answers the probe: its clock, the session, the log's
// newest key, then one change time per table (the first one given, the
// others left as they were long ago).
QVector<QVariant> row(const QDateTime& now, const QVariant& lastLog, const QVariant& pedido, qint64 session = 9)
{
    QVector<QVariant> r{now, session, lastLog, pedido};
    while (r.size() < 3 + workshop::boardProbeTables().size())
        r << QVariant(kAt.addDays(-1));
    return r;
}

} // namespace

class TestBoardProbe : public QObject
{
    Q_OBJECT

private slots:
    void rule_data()
    {
        QTest::addColumn<QVector<QVariant>>("baseline");
        QTest::addColumn<QVector<QVariant>>("probe");
        QTest::addColumn<bool>("refresh");
        const QDateTime t = kAt;
        const QVariant none{QMetaType(QMetaType::QDateTime)};
        QTest::newRow("nothing new") << row(t, 10, t.addSecs(-5)) << row(t.addSecs(2), 10, t.addSecs(-5)) << false;
        QTest::newRow("a log row") << row(t, 10, t.addSecs(-5)) << row(t.addSecs(2), 11, t.addSecs(-5)) << true;
        QTest::newRow("the log emptied")
            << row(t, 10, t.addSecs(-5)) << row(t.addSecs(2), QVariant(QMetaType(QMetaType::LongLong)), t.addSecs(-5))
            << true;
        QTest::newRow("a table changed") << row(t, 10, t.addSecs(-5)) << row(t.addSecs(2), 10, t.addSecs(1)) << true;
        // After a restart the server knows no change time until a change.
        QTest::newRow("first change after a restart") << row(t, 10, none) << row(t.addSecs(2), 10, t) << true;
        QTest::newRow("still none after a restart") << row(t, 10, none) << row(t.addSecs(2), 10, none) << false;
        // Read in the second of the newest change: a change later in that
        // second leaves the times as they are, so once the second is over
        // the board is read once more; within it, not yet.
        const QDateTime late = t.addMSecs(500);
        QTest::newRow("read in the change's second, now over") << row(late, 10, t) << row(t.addSecs(2), 10, t) << true;
        QTest::newRow("read in the change's second, still in it") << row(late, 10, t) << row(t.addMSecs(900), 10, t)
                                                                   << false;
        // The server stamps a commit with a clock a few milliseconds behind
        // NOW(): a commit just after the second may still carry it.
        QTest::newRow("read just after the change's second")
            << row(t.addMSecs(1010), 10, t) << row(t.addSecs(2), 10, t) << true;
        QTest::newRow("just after, the lag not over yet")
            << row(t.addMSecs(1010), 10, t) << row(t.addMSecs(1020), 10, t) << false;
        QTest::newRow("a change stamped after the read's clock")
            << row(t, 10, t.addSecs(1)) << row(t.addSecs(3), 10, t.addSecs(1)) << true;
        QTest::newRow("read well after the change") << row(t.addMSecs(1500), 10, t) << row(t.addSecs(3), 10, t)
                                                    << false;
        // Another session with the same answer: nothing to read (the
        // loader reads everything again on a new session anyway).
        QTest::newRow("another session, same answer")
            << row(t, 10, t.addSecs(-5), 9) << row(t.addSecs(2), 10, t.addSecs(-5), 12) << false;
    }

    void rule()
    {
        QFETCH(QVector<QVariant>, baseline);
        QFETCH(QVector<QVariant>, probe);
        QFETCH(bool, refresh);
        workshop::BoardProbeRule rule;
        QVERIFY(rule.needsRefresh(workshop::boardMarkFromRow(probe)));
        rule.setBaseline(workshop::boardMarkFromRow(baseline));
        QCOMPARE(rule.needsRefresh(workshop::boardMarkFromRow(probe)), refresh);
        rule.clear();
        QVERIFY(rule.needsRefresh(workshop::boardMarkFromRow(probe)));
    }

    void rowOfAnotherShape()
    {
        QVector<QVariant> r = row(kAt, 1, kAt);
        r.removeLast();
        QVERIFY_THROWS_EXCEPTION(data::DbError, workshop::boardMarkFromRow(r));
    }

    void timing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("probeVariable");   // unset when null
        QTest::addColumn<QByteArray>("refreshVariable"); // unset when null
        QTest::addColumn<int>("probeMs");
        QTest::addColumn<int>("refreshMs");
        const QByteArray unset;
        QTest::newRow("defaults") << QByteArray() << unset << unset << 2000 << 60000;
        QTest::newRow("file") << QByteArray("[workshop]\nprobe_seconds = 5\nrefresh_seconds = 120\n") << unset << unset
                              << 5000 << 120000;
        QTest::newRow("file, decimal point") << QByteArray("[workshop]\nprobe_seconds = 1.5\n") << unset << unset
                                             << 1500 << 60000;
        QTest::newRow("file, probe off") << QByteArray("[workshop]\nprobe_seconds = 0\n") << unset << unset << 0
                                         << 60000;
        QTest::newRow("file, other section") << QByteArray("[database]\nprobe_seconds = 5\n") << unset << unset
                                             << 2000 << 60000;
        QTest::newRow("environment over the file")
            << QByteArray("[workshop]\nprobe_seconds = 5\nrefresh_seconds = 120\n") << QByteArray("3")
            << QByteArray("30") << 3000 << 30000;
        QTest::newRow("environment turns the probe off") << QByteArray("[workshop]\nprobe_seconds = 5\n")
                                                         << QByteArray("0") << unset << 0 << 60000;
        QTest::newRow("held to the bounds") << QByteArray() << QByteArray("0.01") << QByteArray("0.2") << 500 << 1000;
        QTest::newRow("held to the upper bounds") << QByteArray() << QByteArray("600") << QByteArray("86400") << 60000
                                                  << 3600000;
        QTest::newRow("not numbers") << QByteArray("[workshop]\nprobe_seconds = two\nrefresh_seconds = 1,5\n")
                                     << unset << unset << 2000 << 60000;
        QTest::newRow("negative, empty") << QByteArray() << QByteArray("-2") << QByteArray("") << 2000 << 60000;
        QTest::newRow("refresh zero is not off") << QByteArray() << unset << QByteArray("0") << 2000 << 60000;
    }

    void timing()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, probeVariable);
        QFETCH(QByteArray, refreshVariable);
        QFETCH(int, probeMs);
        QFETCH(int, refreshMs);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"vantorel.conf"_s);
        if (!file.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        auto set = [](const char* name, const QByteArray& value) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("VANTOREL_PROBE_SECONDS", probeVariable);
        set("VANTOREL_REFRESH_SECONDS", refreshVariable);
        const workshop::BoardTiming t = workshop::boardTiming(path);
        qunsetenv("VANTOREL_PROBE_SECONDS");
        qunsetenv("VANTOREL_REFRESH_SECONDS");
        QCOMPARE(t.probeMs, probeMs);
        QCOMPARE(t.refreshMs, refreshMs);
        // The keys are the settings file's own: only where they stand in
        // another section are they reported as unknown.
        data::SettingsReport report;
        data::ConnectionSettings::load(path, &report);
        QCOMPARE(report.problems.isEmpty(), !file.contains("[database]"));
    }
};

QTEST_GUILESS_MAIN(TestBoardProbe)
#include "tst_boardprobe.moc"
