// The fixed moment the README's pictures are made at: set from the
// environment, it stops the clock, stands for the server's clock too, and
// leaves every connection unable to write. A value in any other form is
// refused and changes nothing.
#include "Fixtures.h"
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "data/rows/Statement.h"
#include "workshop/Clock.h"
#include "workshop/repair/Repair.h"
#include "workshop/repair/RepairClock.h"

#include <QtTest>

class TestFixedMoment : public QObject
{
    Q_OBJECT

private slots:
    // The mode, once on, stays on for the process: the refusals run first.
    void unset();
    void refused_data();
    void refused();
    void fixed();
};

void TestFixedMoment::unset()
{
    qunsetenv(workshop::FixedMomentVariable);
    QCOMPARE(workshop::fixClockFromEnvironment(), workshop::FixedMoment::Unset);
    QVERIFY(!data::Database::fixedMomentMode());
    QVERIFY(qAbs(workshop::now().secsTo(QDateTime::currentDateTime())) < 5);
}

void TestFixedMoment::refused_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("date alone") << QByteArray("2026-03-10");
    QTest::newRow("no seconds") << QByteArray("2026-03-10T10:30");
    QTest::newRow("regional form") << QByteArray("10/03/2026 10:30:00");
    QTest::newRow("no such day") << QByteArray("2026-02-30T10:30:00");
    QTest::newRow("hour 24") << QByteArray("2026-03-10T24:00:00");
    QTest::newRow("words") << QByteArray("agora");
}

void TestFixedMoment::refused()
{
    QFETCH(QByteArray, value);
    qputenv(workshop::FixedMomentVariable, value);
    QCOMPARE(workshop::fixClockFromEnvironment(), workshop::FixedMoment::Invalid);
    QVERIFY(!data::Database::fixedMomentMode());
    QVERIFY(qAbs(workshop::now().secsTo(QDateTime::currentDateTime())) < 5);
    qunsetenv(workshop::FixedMomentVariable);
}

void TestFixedMoment::fixed()
{
    TestDatabase t(QStringLiteral("tst_fixedmoment"));
    REQUIRE_DB(t);
    // A repair the server started 90 minutes before the moment, whatever
    // today is; and one not started, for the write that must not happen.
    const QDateTime moment(QDate(2026, 3, 10), QTime(10, 30, 0));
    t.exec("insert into pedido (numped, tipoos, status, codfuncTecnico, chamarcliente) values (77, 'S', 'A', 5, 0)");
    t.exec("insert into problemaitens (codproblema, numped, descricao, status, dtinicio, hrinicio) values "
           "(1, 77, 'RODA', 'M', '2026-03-10', '09:00:00'), (2, 77, 'FREIO', 'A', NULL, NULL)");
    t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso, codbox) values "
           "(77, 1, 2, 1, 1, 'N', 4)");

    qputenv(workshop::FixedMomentVariable, " 2026-03-10T10:30:00 ");
    QCOMPARE(workshop::fixClockFromEnvironment(), workshop::FixedMoment::Fixed);
    qunsetenv(workshop::FixedMomentVariable);
    QVERIFY(data::Database::fixedMomentMode());
    QCOMPARE(workshop::now(), moment);

    // A connection opened afterwards: the server's clock is the moment, not
    // the server's real one (which is far from it), so the repair reads the
    // same 1:30:00 on every run.
    data::Database db(QStringLiteral("tst_fixedmoment"));
    db.setLocalClock([] { return workshop::now(); });
    db.setSettings(t.settings());
    QVERIFY(db.open());
    QCOMPARE(db.serverClockOffsetMs(), qint64(0));
    const workshop::RepairClock c = workshop::readRepairClock(db, workshop::ProblemCode(1));
    QCOMPARE(workshop::repairClockText(c, workshop::serverNow(db)), QStringLiteral("EM CONSERTO HÁ 1:30:00"));

    // Reads work; every write is refused by the server and leaves nothing:
    // a plain statement, a box assignment and a whole start with its
    // transaction, print queue and log row.
    data::Statement count(db, QStringLiteral("select count(*) from problemaitens"));
    count.exec();
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 2);
    QVERIFY_THROWS_EXCEPTION(data::DbError,
                             data::Statement(db, QStringLiteral("update problemaitens set descricao='X' where codproblema=1"))
                                 .exec());
    const workshop::UserContext user = testUser();
    workshop::RepairTarget target;
    target.codproblema = workshop::ProblemCode(2);
    target.problemNumped = workshop::OrderNumber(77);
    target.headerNumped = workshop::OrderNumber(77);
    target.descricao = QStringLiteral("FREIO");
    workshop::Repair repair(db, target, user);
    QVERIFY_THROWS_EXCEPTION(data::DbError, repair.assignBox());
    // What the mechanic reads says why, in Portuguese, and that nothing was written.
    try {
        repair.start();
        QFAIL("a start was written at a fixed moment");
    } catch (const data::DbError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Nada foi gravado")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QString::fromLatin1(workshop::FixedMomentVariable)), qPrintable(e.message()));
        QVERIFY(!e.message().contains(QStringLiteral("READ ONLY")));
    }

    QCOMPARE(t.scalar("select descricao from problemaitens where codproblema=1").toString(), QStringLiteral("RODA"));
    QCOMPARE(t.scalar("select status from problemaitens where codproblema=2").toString(), QStringLiteral("A"));
    QVERIFY(t.scalar("select dtinicio from problemaitens where codproblema=2").isNull());
    QCOMPARE(t.scalar("select codbox from pedidoitens where codproblema=2").toInt(), 4);
    QCOMPARE(t.count(QStringLiteral("imprimir")), qint64(0));
    QCOMPARE(t.count(QStringLiteral("log_sistema")), qint64(0));
    QCOMPARE(t.count(QStringLiteral("tecnicos")), qint64(0));
}

QTEST_GUILESS_MAIN(TestFixedMoment)
#include "tst_fixedmoment.moc"
