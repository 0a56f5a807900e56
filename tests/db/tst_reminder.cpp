// The reminder of repairs left running, against the real server: the
// threshold by the server's clock, whose repairs, which states, the setting.
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "workshop/repair/RepairReminder.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Problem items of user 7 unless said; each on its own order 1000+code.
//  10 under repair, started 8h05 ago
//  11 under repair, started 7h55 ago
//  12 under repair, started 30 h ago by user 8
//  13 finished, started 20 h ago
//  14 under repair, started 3 days ago, time of day unknown: no known
//     start, so no time worked, never listed
//  15 not started (office state), no dates
//  16 under repair, started 12 h ago, paused 9 h ago, resumed 5h55 ago:
//     8h55 worked
//  17 under repair, started 20 h ago, paused 19 h ago and still paused
//  18 under repair, started 20 h ago, paused 10 h ago and still paused:
//     10 h worked, past every limit below but the unknown time's
void seed(TestDatabase& t)
{
    struct Row
    {
        int code;
        const char* status;
        int codusur;
        const char* startedAgo; // interval before the server's now; nullptr: never started
        bool finished;
        bool noTime;
    };
    const Row rows[] = {
        {10, "M", 7, "485 minute", false, false},
        {11, "M", 7, "475 minute", false, false},
        {12, "M", 8, "30 hour", false, false},
        {13, "F", 7, "20 hour", true, false},
        {14, "M", 7, "3 day", false, true},
        {15, "A", 7, nullptr, false, false},
        {16, "M", 7, "720 minute", false, false},
        {17, "M", 7, "20 hour", false, false},
        {18, "M", 7, "20 hour", false, false},
    };
    for (const Row& r : rows) {
        const int order = 1000 + r.code;
        t.exec("insert into pedido (numped, tipoos, status, placa) values (?, 'S', 'A', ?)",
               {order, QStringLiteral("PLC%1").arg(r.code)});
        t.exec("insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario) "
               "values (?, ?, ?, ?, ?, 'X')",
               {r.code, order, QStringLiteral("PROBLEMA %1").arg(r.code), QString::fromLatin1(r.status), r.codusur});
        if (!r.startedAgo)
            continue;
        const QString at = QStringLiteral("(now() - interval %1)").arg(QString::fromLatin1(r.startedAgo));
        t.exec(QStringLiteral("update problemaitens set dtinicio = date(%1), hrinicio = %2 where codproblema = ?")
                   .arg(at, r.noTime ? QStringLiteral("NULL") : QStringLiteral("time(%1)").arg(at)),
               {r.code});
        if (r.finished)
            t.exec("update problemaitens set dtfim = current_date, hrfim = current_time where codproblema = ?",
                   {r.code});
    }
    const char* log = "insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) "
                      "values (date(now() - interval ? minute), time(now() - interval ? minute), ?, ?, 7, 'X', ?)";
    const QString pause = QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA: PROBLEMA");
    const QString resume = QStringLiteral("RETOMADO O CONSERTO DO PROBLEMA: PROBLEMA");
    t.exec(log, {540, 540, pause, 1016, 16});
    t.exec(log, {355, 355, resume, 1016, 16});
    t.exec(log, {1140, 1140, pause, 1017, 17});
    t.exec(log, {600, 600, pause, 1018, 18});
}

} // namespace

class TestReminder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void threshold_data();
    void threshold();
    void text();
    void setting_data();
    void setting();

private:
    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<data::Database> m_db;
};

void TestReminder::initTestCase()
{
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_reminder"));
    REQUIRE_DB(*m_tdb);
    seed(*m_tdb);
    m_db = std::make_unique<data::Database>(QStringLiteral("tst_reminder"));
    m_db->setSettings(m_tdb->settings());
}

void TestReminder::cleanupTestCase()
{
    m_db.reset();
    m_tdb.reset();
}

void TestReminder::threshold_data()
{
    QTest::addColumn<int>("codusur");
    QTest::addColumn<int>("hours");
    QTest::addColumn<QStringList>("orders"); // oldest first

    // 17 and 18 are paused: waiting, never listed, however long they were
    // worked before the pause; 16 counts its 8h55 worked; 14, without the
    // time of day of its start, has no time worked to count.
    QTest::newRow("8 hours") << 7 << 8 << QStringList{"1016", "1010"};
    QTest::newRow("7 hours") << 7 << 7 << QStringList{"1016", "1010", "1011"};
    QTest::newRow("9 hours") << 7 << 9 << QStringList{};
    QTest::newRow("one hour") << 7 << 1 << QStringList{"1016", "1010", "1011"};
    QTest::newRow("another mechanic's") << 8 << 8 << QStringList{"1012"};
    QTest::newRow("nothing running") << 9 << 1 << QStringList{};
}

void TestReminder::threshold()
{
    QFETCH(int, codusur);
    QFETCH(int, hours);
    QFETCH(QStringList, orders);
    const QList<workshop::RunningRepair> list = workshop::longRunningRepairs(*m_db, codusur, hours);
    QStringList got;
    for (const workshop::RunningRepair& r : list)
        got << r.numped;
    QCOMPARE(got, orders);
    for (const workshop::RunningRepair& r : list) {
        QCOMPARE(r.placa, QStringLiteral("PLC%1").arg(r.numped.toInt() - 1000));
        QCOMPARE(r.descricao, QStringLiteral("PROBLEMA %1").arg(r.numped.toInt() - 1000));
        QVERIFY(r.dtinicio.isValid());
    }
}

void TestReminder::text()
{
    workshop::RunningRepair a;
    a.numped = QStringLiteral("1010");
    a.placa = QStringLiteral("ABC1D23");
    a.descricao = QStringLiteral("Barulho na roda\ntraseira   esquerda");
    a.dtinicio = QDate(2026, 12, 11);
    a.hrinicio = QTime(7, 5, 0);
    workshop::RunningRepair b;
    b.numped = QStringLiteral("1014");
    b.descricao = QString(80, QLatin1Char('x'));
    b.dtinicio = QDate(2026, 12, 9);
    const QString t = workshop::reminderText({a, b}, 8, QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QStringList lines = t.split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("Você tem consertos em andamento iniciados há mais de 8 horas:"));
    QCOMPARE(lines.at(2), QStringLiteral("O.S. 1010 - placa ABC1D23 - Barulho na roda traseira esquerda - "
                                         "iniciado em 11/12/2026 07:05:00"));
    QCOMPARE(lines.at(3), QStringLiteral("O.S. 1014 - placa - - ") + QString(57, QLatin1Char('x'))
                              + QStringLiteral("... - iniciado em 09/12/2026"));
}

void TestReminder::setting_data()
{
    QTest::addColumn<QByteArray>("file");        // the settings file's text; empty: no file
    QTest::addColumn<QByteArray>("environment"); // empty: unset
    QTest::addColumn<int>("hours");
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << 8;
    QTest::newRow("file") << QByteArray("[database]\nport = 3306\n[workshop]\nreminder_hours = 12\n") << QByteArray() << 12;
    QTest::newRow("file, key in capitals and blanks") << QByteArray("[Workshop]\n Reminder_Hours =  5 \n") << QByteArray() << 5;
    QTest::newRow("file, other section") << QByteArray("[database]\nreminder_hours = 3\n") << QByteArray() << 8;
    QTest::newRow("file, zero") << QByteArray("[workshop]\nreminder_hours = 0\n") << QByteArray() << 8;
    QTest::newRow("environment over the file") << QByteArray("[workshop]\nreminder_hours = 12\n") << QByteArray("4") << 4;
    QTest::newRow("environment, blanks") << QByteArray() << QByteArray(" 5 ") << 5;
    QTest::newRow("environment, negative") << QByteArray() << QByteArray("-3") << 8;
    QTest::newRow("environment, not a number") << QByteArray() << QByteArray("oito") << 8;
}

void TestReminder::setting()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, environment);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString conf = dir.filePath(QStringLiteral("vantorel.conf"));
    if (!file.isEmpty()) {
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    const QByteArray oldConf = qgetenv("VANTOREL_CONF");
    qputenv("VANTOREL_CONF", conf.toLocal8Bit());
    if (environment.isEmpty())
        qunsetenv("VANTOREL_REMINDER_HOURS");
    else
        qputenv("VANTOREL_REMINDER_HOURS", environment);
    const int hours = workshop::reminderHours();
    qunsetenv("VANTOREL_REMINDER_HOURS");
    if (oldConf.isNull())
        qunsetenv("VANTOREL_CONF");
    else
        qputenv("VANTOREL_CONF", oldConf);
    QTEST(hours, "hours");
}

QTEST_GUILESS_MAIN(TestReminder)
#include "tst_reminder.moc"
