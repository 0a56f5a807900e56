// Where the terminal finds its server, and what it reads from sys.txt.
#include "data/ConnectionSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private:
    static void write(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private slots:
    void firstLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("host");
        QTest::newRow("plain") << QByteArray("192.168.0.10\n") << QStringLiteral("192.168.0.10");
        QTest::newRow("no line break") << QByteArray("servidor") << QStringLiteral("servidor");
        QTest::newRow("trailing blanks kept") << QByteArray("servidor  \n") << QStringLiteral("servidor  ");
        QTest::newRow("leading blanks kept") << QByteArray("  servidor\n") << QStringLiteral("  servidor");
        QTest::newRow("only the first line") << QByteArray("primeiro\nsegundo\nterceiro\n") << QStringLiteral("primeiro");
        QTest::newRow("windows line break") << QByteArray("servidor\r\noutro\r\n") << QStringLiteral("servidor");
        QTest::newRow("empty first line") << QByteArray("\nservidor\n") << QString();
        QTest::newRow("empty file") << QByteArray() << QString();
    }

    void firstLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, host);
        QTemporaryDir exe;
        write(QDir(exe.path()).filePath("sys.txt"), content);
        const data::SysTxtResult r = data::readSysTxt(exe.path(), QStringLiteral("/nonexistent/sys.txt"));
        QCOMPARE(r.status, data::SysTxtStatus::Ok);
        QCOMPARE(r.host, host);
    }

    void besideWinsOverFallback()
    {
        QTemporaryDir exe, other;
        const QString fallback = QDir(other.path()).filePath("sys.txt");
        write(fallback, "fallback-host\n");
        write(QDir(exe.path()).filePath("sys.txt"), "beside-host\n");
        QCOMPARE(data::readSysTxt(exe.path(), fallback).host, QStringLiteral("beside-host"));
    }

    void fallbackUsedWhenNothingBeside()
    {
        QTemporaryDir exe, other;
        const QString fallback = QDir(other.path()).filePath("sys.txt");
        write(fallback, "fallback-host\n");
        const data::SysTxtResult r = data::readSysTxt(exe.path(), fallback);
        QCOMPARE(r.status, data::SysTxtStatus::Ok);
        QCOMPARE(r.path, fallback);
        QCOMPARE(r.host, QStringLiteral("fallback-host"));
    }

    void missingInBothPlaces()
    {
        QTemporaryDir exe;
        const data::SysTxtResult r = data::readSysTxt(exe.path(), QDir(exe.path()).filePath("nothing/sys.txt"));
        QCOMPARE(r.status, data::SysTxtStatus::Missing);
    }

    void changeBetweenAttemptsTakesEffect()
    {
        QTemporaryDir exe;
        const QString path = QDir(exe.path()).filePath("sys.txt");
        write(path, "antigo\n");
        QCOMPARE(data::readSysTxt(exe.path(), {}).host, QStringLiteral("antigo"));
        write(path, "novo\n");
        QCOMPARE(data::readSysTxt(exe.path(), {}).host, QStringLiteral("novo"));
    }

    void environmentOverridesDefaults()
    {
        qunsetenv("VANTOREL_DB_PORT");
        qunsetenv("VANTOREL_DB_NAME");
        qunsetenv("VANTOREL_DB_USER");
        qunsetenv("VANTOREL_DB_PASSWORD");
        data::ConnectionSettings d = data::ConnectionSettings::fromEnvironment();
        QCOMPARE(d.port, 3306);
        QCOMPARE(d.database, QStringLiteral("beleza"));
        QCOMPARE(d.user, QStringLiteral("root"));
        QVERIFY(d.password.isEmpty()); // never built in

        qputenv("VANTOREL_DB_PORT", "3407");
        qputenv("VANTOREL_DB_NAME", "oficina");
        qputenv("VANTOREL_DB_USER", "terminal");
        qputenv("VANTOREL_DB_PASSWORD", "s3gr3d0");
        d = data::ConnectionSettings::fromEnvironment();
        QCOMPARE(d.port, 3407);
        QCOMPARE(d.database, QStringLiteral("oficina"));
        QCOMPARE(d.user, QStringLiteral("terminal"));
        QCOMPARE(d.password, QStringLiteral("s3gr3d0"));

        qputenv("VANTOREL_DB_PORT", "not-a-port");
        QCOMPARE(data::ConnectionSettings::fromEnvironment().port, 3306);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
