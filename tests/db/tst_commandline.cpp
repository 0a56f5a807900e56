// The program's command line, run as a separate process: --version, --help
// and a refused option without a display, and --check saying where each
// setting came from, flagging a password readable by all, naming the log and
// never printing the password.
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_exe;

    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };

    // The program copied into a folder of its own, so that the sys.txt
    // written beside it is its alone. No display: the modes run without one.
    Run run(const QStringList& args, const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        env.remove(u"QT_QPA_PLATFORM"_s);
        for (const QString& k : {u"VANTOREL_DB_PORT"_s, u"VANTOREL_DB_NAME"_s, u"VANTOREL_DB_USER"_s,
                                 u"VANTOREL_DB_PASSWORD"_s})
            env.remove(k);
        env.insert(u"VANTOREL_LOG_DIR"_s, m_dir.filePath(u"logs"_s));
        env.insert(u"VANTOREL_CONF"_s, m_dir.filePath(u"none.conf"_s));
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(m_exe, args);
        Run r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_exe = m_dir.filePath(u"vantorel"_s);
        QVERIFY(QFile::copy(QStringLiteral(VANTOREL_EXE), m_exe));
    }

    void informationOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("shown"); // texts on standard output or error
        QTest::newRow("--version") << QStringList{u"--version"_s} << 0
                                   << QStringList{u"vantorel "_s + QStringLiteral(VANTOREL_VERSION)};
        QTest::newRow("-v") << QStringList{u"-v"_s} << 0 << QStringList{QStringLiteral(VANTOREL_VERSION)};
        QTest::newRow("--help") << QStringList{u"--help"_s} << 0
                                << QStringList{u"--check"_s, u"--print-board"_s, u"--screenshot"_s, u"--version"_s};
        QTest::newRow("unknown option") << QStringList{u"--desconhecida"_s} << 1 << QStringList{u"desconhecida"_s};
    }

    void informationOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QStringList, shown);
        const Run r = run(args);
        QCOMPARE(r.code, code);
        for (const QString& s : shown)
            QVERIFY2((r.out + r.err).contains(s), qPrintable(r.out + r.err));
    }

    void checkSaysWhereSettingsCameFrom()
    {
        TestDatabase tdb(u"tst_commandline"_s);
        REQUIRE_DB(tdb);
        const data::ConnectionSettings server = TestDatabase::serverSettings();
        QFile sys(m_dir.filePath(u"sys.txt"_s));
        QVERIFY(sys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sys.write(server.host.toUtf8() + "\n");
        sys.close();
        // The file gives the database and the password (readable by all),
        // the environment the port and the user.
        const QString conf = m_dir.filePath(u"vantorel.conf"_s);
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[database]\nname = " + tdb.name().toUtf8() + "\npassword = " + server.password.toUtf8() + "\n");
        f.close();
        QVERIFY(QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
        QProcessEnvironment env;
        env.insert(u"VANTOREL_CONF"_s, conf);
        env.insert(u"VANTOREL_DB_PORT"_s, QString::number(server.port));
        env.insert(u"VANTOREL_DB_USER"_s, server.user);
        Run r = run({u"--check"_s}, env);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        auto line = [&r](const QString& start) {
            for (const QString& l : r.out.split(u'\n'))
                if (l.startsWith(start))
                    return l;
            return QString();
        };
        QVERIFY2(line(u"porta:"_s).endsWith(u"(ambiente VANTOREL_DB_PORT)"_s), qPrintable(r.out));
        QVERIFY2(line(u"usuário:"_s).endsWith(u"(ambiente VANTOREL_DB_USER)"_s), qPrintable(r.out));
        QVERIFY2(line(u"banco:"_s).endsWith(u"(arquivo "_s + conf + u")"_s), qPrintable(r.out));
        QVERIFY2(line(u"senha:"_s).endsWith(u"(arquivo "_s + conf + u")"_s), qPrintable(r.out));
        QCOMPARE(line(u"log:"_s), u"log:       "_s + m_dir.filePath(u"logs/vantorel.log"_s));
        QVERIFY2(r.out.contains(u"pode ser lido por todos"_s), qPrintable(r.out));
        QVERIFY2(line(u"conexão:"_s).startsWith(u"conexão:   ok"_s), qPrintable(r.out));
        QVERIFY(!server.password.isEmpty());
        QVERIFY(!(r.out + r.err).contains(server.password));

        // Closed to other users: no warning. The password from the
        // environment wins over the file's, and is not shown either.
        QVERIFY(QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        env.insert(u"VANTOREL_DB_PASSWORD"_s, server.password);
        r = run({u"--check"_s}, env);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY(!r.out.contains(u"pode ser lido por todos"_s));
        QVERIFY2(line(u"senha:"_s).endsWith(u"(ambiente VANTOREL_DB_PASSWORD)"_s), qPrintable(r.out));
        QVERIFY(!(r.out + r.err).contains(server.password));
        QFile log(m_dir.filePath(u"logs/vantorel.log"_s));
        if (log.open(QIODevice::ReadOnly))
            QVERIFY(!QString::fromUtf8(log.readAll()).contains(server.password));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
