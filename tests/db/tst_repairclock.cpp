// The repair clock against the real server: elapsed time from the server's
// start stamp with the workstation's clock ahead of and behind the server's,
// the offset kept from the connection, and the total once finished.
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "data/rows/Statement.h"
#include "workshop/Clock.h"
#include "workshop/repair/RepairClock.h"

#include <QtTest>

class TestRepairClock : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { workshop::setNowProvider({}); }
    void elapsed_data();
    void elapsed();
    void stamps_data();
    void stamps();
};

void TestRepairClock::elapsed_data()
{
    QTest::addColumn<qint64>("skew"); // workstation's clock minus the server's, seconds
    QTest::newRow("same clock") << qint64(0);
    QTest::newRow("workstation 3 h ahead") << qint64(3 * 3600);
    QTest::newRow("workstation 3 h behind") << qint64(-3 * 3600);
    QTest::newRow("workstation a day and 7 min ahead") << qint64(24 * 3600 + 7 * 60);
    QTest::newRow("workstation 40 s behind") << qint64(-40);
}

void TestRepairClock::elapsed()
{
    QFETCH(qint64, skew);
    qint64 later = 0; // the workstation's clock moving on after the connection
    workshop::setNowProvider([&] { return QDateTime::currentDateTime().addSecs(skew + later); });

    TestDatabase t(QStringLiteral("tst_repairclock"));
    REQUIRE_DB(t);
    t.exec("insert into problemaitens (codproblema, numped, status, dtinicio, hrinicio) values "
           "(1, 10, 'M', date(now() - interval 90 minute), time(now() - interval 90 minute)),"
           "(2, 10, 'A', NULL, NULL)");

    data::Database db(QStringLiteral("tst_repairclock"));
    db.setLocalClock([] { return workshop::now(); });
    db.setSettings(t.settings());
    QVERIFY(db.open());

    // Under repair for 90 minutes by the server's clock, whatever the
    // workstation's says.
    workshop::RepairClock c = workshop::readRepairClock(db, workshop::ProblemCode(1));
    QVERIFY(c.running);
    qint64 s = workshop::repairSeconds(c, workshop::serverNow(db));
    QVERIFY2(s >= 5400 && s <= 5402, qPrintable(QString::number(s)));
    QVERIFY(workshop::repairClockText(c, workshop::serverNow(db)).startsWith(QStringLiteral("EM CONSERTO HÁ 1:30:0")));

    // Ticking: the offset taken at connection is kept, so the clock moves
    // with the workstation's seconds.
    later = 65;
    s = workshop::repairSeconds(c, workshop::serverNow(db));
    QVERIFY2(s >= 5465 && s <= 5467, qPrintable(QString::number(s)));
    later = 0;

    // A start stamped now by the server (as the program's start writes it)
    // reads as just started.
    data::Statement(db, QStringLiteral("update problemaitens set status='M', dtinicio=current_date, "
                                       "hrinicio=current_time where codproblema=2"))
        .exec();
    c = workshop::readRepairClock(db, workshop::ProblemCode(2));
    QVERIFY(c.running);
    s = workshop::repairSeconds(c, workshop::serverNow(db));
    QVERIFY2(s >= 0 && s <= 2, qPrintable(QString::number(s)));
}

void TestRepairClock::stamps_data()
{
    QTest::addColumn<QString>("values"); // status, dtinicio, hrinicio, dtfim, hrfim
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("text");   // the clock's text, seconds fixed

    QTest::newRow("finished the same day")
        << "'F','2026-12-10','10:00:00','2026-12-10','12:30:15'" << false << "TEMPO DE CONSERTO 2:30:15";
    QTest::newRow("finished over midnight")
        << "'F','2026-12-09','23:00:00','2026-12-10','01:00:15'" << false << "TEMPO DE CONSERTO 2:00:15";
    QTest::newRow("finished over two days")
        << "'F','2026-12-08','08:00:00','2026-12-10','09:00:00'" << false << "TEMPO DE CONSERTO 49:00:00";
    QTest::newRow("end stamped before the start") << "'F','2026-12-10','12:00:00','2026-12-10','11:00:00'"
                                                  << false << "TEMPO DE CONSERTO 0:00:00";
    QTest::newRow("not started") << "'A',NULL,NULL,NULL,NULL" << false << "";
    QTest::newRow("start without time of day") << "'M','2026-12-10',NULL,NULL,NULL" << false << "";
    QTest::newRow("started, status not yet M") << "'A','2026-12-10','10:00:00',NULL,NULL" << false << "";
}

void TestRepairClock::stamps()
{
    QFETCH(QString, values);
    QFETCH(bool, running);
    QFETCH(QString, text);
    TestDatabase t(QStringLiteral("tst_repairclock"));
    REQUIRE_DB(t);
    t.exec(QStringLiteral("insert into problemaitens (codproblema, numped, status, dtinicio, hrinicio, dtfim, hrfim) "
                          "values (1, 10, %1)")
               .arg(values));
    data::Database db(QStringLiteral("tst_repairclock_stamps"));
    db.setSettings(t.settings());
    const workshop::RepairClock c = workshop::readRepairClock(db, workshop::ProblemCode(1));
    QCOMPARE(c.running, running);
    // A finished repair does not tick: any moment gives the same text.
    QCOMPARE(workshop::repairClockText(c, workshop::serverNow(db)), text);
    QCOMPARE(workshop::repairClockText(c, workshop::serverNow(db).addDays(3)), text);
}

QTEST_GUILESS_MAIN(TestRepairClock)
#include "tst_repairclock.moc"
