// Where the terminal finds its server, and what it reads from sys.txt.
#include "data/connection/ConnectionSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Creates or truncates path and writes content. The QFile closes, flushing the bytes, when f
    // goes out of scope at the end of the call.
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
        // The host is the first line with only the line break removed. Surrounding blanks stay, a
        // CRLF ending is stripped, and an empty first line gives an empty host even when later
        // lines hold text.
        QTest::newRow("plain") << QByteArray("192.168.0.10\n") << QStringLiteral("192.168.0.10");
        QTest::newRow("no line break") << QByteArray("servidor") << QStringLiteral("servidor");
        QTest::newRow("trailing blanks kept") << QByteArray("servidor  \n") << QStringLiteral("servidor  ");
        QTest::newRow("leading blanks kept") << QByteArray("  servidor\n") << QStringLiteral("  servidor");
        QTest::newRow("only the first line") << QByteArray("primeiro\nsegundo\nterceiro\n") << QStringLiteral("primeiro");
        QTest::newRow("windows line break") << QByteArray("servidor\r\noutro\r\n") << QStringLiteral("servidor");
        QTest::newRow("empty first line") << QByteArray("\nservidor\n") << QString();
        // An empty file still reads as Ok, with an empty host.
        QTest::newRow("empty file") << QByteArray() << QString();
    }

    void firstLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, host);
        // sys.txt is written into exe's directory and the fallback path does not exist, so only
        // the file in that directory can supply the host.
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
        // When both files exist, the one in the executable's directory is used.
        QCOMPARE(data::readSysTxt(exe.path(), fallback).host, QStringLiteral("beside-host"));
    }

    void fallbackUsedWhenNothingBeside()
    {
        QTemporaryDir exe, other;
        const QString fallback = QDir(other.path()).filePath("sys.txt");
        write(fallback, "fallback-host\n");
        const data::SysTxtResult r = data::readSysTxt(exe.path(), fallback);
        QCOMPARE(r.status, data::SysTxtStatus::Ok);
        // r.path reports which file was actually read.
        QCOMPARE(r.path, fallback);
        QCOMPARE(r.host, QStringLiteral("fallback-host"));
    }

    void missingInBothPlaces()
    {
        QTemporaryDir exe;
        // Neither the directory nor the fallback holds a sys.txt, so the status is Missing.
        const data::SysTxtResult r = data::readSysTxt(exe.path(), QDir(exe.path()).filePath("nothing/sys.txt"));
        QCOMPARE(r.status, data::SysTxtStatus::Missing);
    }

    void changeBetweenAttemptsTakesEffect()
    {
        QTemporaryDir exe;
        const QString path = QDir(exe.path()).filePath("sys.txt");
        write(path, "antigo\n");
        // The fallback path is empty here. The second call sees the rewritten file, so the host is
        // read afresh on each call.
        QCOMPARE(data::readSysTxt(exe.path(), {}).host, QStringLiteral("antigo"));
        write(path, "novo\n");
        QCOMPARE(data::readSysTxt(exe.path(), {}).host, QStringLiteral("novo"));
    }

    void environmentOverridesDefaults()
    {
        // With all four variables cleared, the built-in defaults apply, and the password default
        // is empty.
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

        // A port value that is not a number falls back to the default 3306 instead of failing.
        qputenv("VANTOREL_DB_PORT", "not-a-port");
        QCOMPARE(data::ConnectionSettings::fromEnvironment().port, 3306);
    }

    // The settings file, then the environment over it; the report says where
    // each setting came from.
    void settingsFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<QString>("expected");        // port|database|user|password
        QTest::addColumn<QString>("origins");         // D/F/E for each of the four

        // The '#' line and the [database] header are skipped, name sets the database field, and
        // blanks around '=' are dropped.
        QTest::newRow("all from the file")
            << QByteArray("# terminal da oficina\n[database]\nport = 3310\nname = oficina\nuser = terminal\n"
                          "password = s3gr3d0\n")
            << QStringList{} << u"3310|oficina|terminal|s3gr3d0"_s << u"FFFF"_s;
        // Environment variables replace only the settings they name, so the origins read port E,
        // database F, user F, password E.
        QTest::newRow("environment wins over the file")
            << QByteArray("[database]\nport=3310\nname=oficina\nuser=terminal\npassword=s3gr3d0\n")
            << QStringList{u"VANTOREL_DB_PORT=3399"_s, u"VANTOREL_DB_PASSWORD=outra"_s}
            << u"3399|oficina|terminal|outra"_s << u"EFFE"_s;
        QTest::newRow("only some keys; defaults for the rest")
            << QByteArray("[database]\nuser=terminal\n") << QStringList{} << u"3306|beleza|terminal|"_s
            << u"DDFD"_s;
        // Everything after the first '=' is the value, so commas, semicolons, '=' and '#' stay in
        // the password, while the trailing blank and the CR are dropped.
        QTest::newRow("password taken as written: commas, semicolons, quotes, equals")
            << QByteArray("[database]\r\npassword = a,b;c=d#e \r\n") << QStringList{}
            << u"3306|beleza|root|a,b;c=d#e"_s << u"DDDF"_s;
        // One pair of double quotes is removed, and the blanks inside it are kept.
        QTest::newRow("surrounding double quotes keep blanks")
            << QByteArray("[database]\npassword=\" com espaço \"\n") << QStringList{}
            << u"3306|beleza|root| com espaço "_s << u"DDDF"_s;
        // An unparsable port keeps the default, and its origin stays Default.
        QTest::newRow("bad port in the file keeps the default")
            << QByteArray("[database]\nport=trinta\n") << QStringList{} << u"3306|beleza|root|"_s << u"DDDD"_s;
        QTest::newRow("keys of another section are not database settings")
            << QByteArray("[outro]\nuser=ninguem\n") << QStringList{} << u"3306|beleza|root|"_s << u"DDDD"_s;
        // Without a file the environment still applies; here only database comes from it.
        QTest::newRow("no file") << QByteArray() << QStringList{u"VANTOREL_DB_NAME=x"_s} << u"3306|x|root|"_s
                                 << u"DEDD"_s;
    }

    void settingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, environment);
        QFETCH(QString, expected);
        QFETCH(QString, origins);
        // All four variables are cleared first, so values left by earlier tests cannot leak into
        // this row.
        for (const char* v : {"VANTOREL_DB_PORT", "VANTOREL_DB_NAME", "VANTOREL_DB_USER", "VANTOREL_DB_PASSWORD"})
            qunsetenv(v);
        // Each NAME=value entry is split at its first '='. section(u'=', 1) keeps the rest, even
        // if the value itself contains '='.
        for (const QString& e : environment)
            qputenv(e.section(u'=', 0, 0).toLatin1(), e.section(u'=', 1).toUtf8());
        QTemporaryDir dir;
        const QString file = dir.filePath(u"vantorel.conf"_s);
        // Empty content leaves no file at all, which is how the "no file" row is made; fileFound
        // is checked against the same condition.
        if (!content.isEmpty())
            write(file, content);
        data::SettingsReport rep;
        const data::ConnectionSettings s = data::ConnectionSettings::load(file, &rep);
        // The variables are cleared straight after load, before any comparison can end the row
        // early and leave them set.
        for (const QString& e : environment)
            qunsetenv(e.section(u'=', 0, 0).toLatin1());
        QCOMPARE(QStringList({QString::number(s.port), s.database, s.user, s.password}).join(u'|'), expected);
        // Maps each origin to the letter used in the origins column.
        auto letter = [](data::SettingOrigin o) {
            return QChar(o == data::SettingOrigin::File ? u'F' : o == data::SettingOrigin::Environment ? u'E' : u'D');
        };
        const QChar got[] = {letter(rep.port), letter(rep.database), letter(rep.user), letter(rep.password)};
        QCOMPARE(QString(got, 4), origins);
        QCOMPARE(rep.fileFound, !content.isEmpty());
    }

    void problemsNeverShowThePassword()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"vantorel.conf"_s);
        write(file, "[database]\npassword=segredo\nsenha=segredo\nport=trinta\n");
        data::SettingsReport rep;
        data::ConnectionSettings::load(file, &rep);
        // Only the unknown key senha and the unparsable port are reported; a valid password line
        // gives no problem.
        QCOMPARE(rep.problems.size(), 2); // the unknown key and the bad port
        QVERIFY(rep.problems.join(u' ').contains(u"database/senha"_s));
        QVERIFY(rep.problems.join(u' ').contains(u"trinta"_s));
        // No problem text may contain the password value, even though the unknown key's line
        // carries that same value.
        QVERIFY(!rep.problems.join(u' ').contains(u"segredo"_s));
    }

    // A password in a file whose mode is wider than 600 or 640 is flagged,
    // with the mode as chmod writes it; without a password, or with the
    // file closed to others, it is not.
    void passwordReadableByAll_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<QString>("mode");
        const QByteArray withPassword("[database]\npassword=x\n");
        // Permission flags are combined as ints because that is the column type. The expected mode
        // is the octal digits without a leading zero.
        const int rw = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const int gr = int(QFileDevice::ReadGroup);
        const int gw = int(QFileDevice::WriteGroup);
        const int or_ = int(QFileDevice::ReadOther);
        // A file is flagged when the group may write or others may read. Modes 640, 600 and 400
        // are not flagged, but their mode is still reported.
        QTest::newRow("0644 with a password") << withPassword << (rw | gr | or_) << true << u"644"_s;
        QTest::newRow("0640 with a password") << withPassword << (rw | gr) << false << u"640"_s;
        QTest::newRow("0600 with a password") << withPassword << rw << false << u"600"_s;
        QTest::newRow("0400 with a password") << withPassword << int(QFileDevice::ReadOwner) << false << u"400"_s;
        QTest::newRow("0660: the group may change it") << withPassword << (rw | gr | gw) << true << u"660"_s;
        QTest::newRow("0604: others read, not the group") << withPassword << (rw | or_) << true << u"604"_s;
        // Without a password, or with an empty one, nothing is flagged and no mode is reported.
        QTest::newRow("0644 without a password") << QByteArray("[database]\nuser=x\n") << (rw | gr | or_) << false
                                                 << QString();
        QTest::newRow("0644 with an empty password") << QByteArray("[database]\npassword=\n") << (rw | gr | or_)
                                                     << false << QString();
    }

    void passwordReadableByAll()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, permissions);
        QFETCH(bool, flagged);
        QFETCH(QString, mode);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"vantorel.conf"_s);
        write(file, content);
        // Checked so that a row fails plainly where the file system cannot set these modes.
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions(permissions)));
        data::SettingsReport rep;
        data::ConnectionSettings::load(file, &rep);
        QCOMPARE(rep.passwordReadableByAll, flagged);
        QCOMPARE(rep.passwordFileMode, mode);
    }

    // The link's protection: the file's values, the environment over them,
    // and a value that is not one of the three taken as the strictest.
    void tlsSettings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("envTls");
        // The TlsMode enum is carried as an int in the data table.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<bool>("problem");
        // With no tls key the mode is Preferred. The key's value is matched regardless of case, as
        // "VERIFY" shows.
        QTest::newRow("nothing: preferred") << QByteArray("[database]\n") << QByteArray() << int(data::TlsMode::Preferred)
                                            << QString() << false;
        QTest::newRow("required") << QByteArray("[database]\ntls = required\n") << QByteArray()
                                  << int(data::TlsMode::Required) << QString() << false;
        QTest::newRow("verify with ca") << QByteArray("[database]\ntls=VERIFY\nca = /etc/vantorel/ca.pem\n") << QByteArray()
                                        << int(data::TlsMode::Verify) << u"/etc/vantorel/ca.pem"_s << false;
        QTest::newRow("environment wins") << QByteArray("[database]\ntls = verify\n") << QByteArray("preferred")
                                          << int(data::TlsMode::Preferred) << QString() << false;
        // An unrecognised value, whether in the file or in the environment, becomes Verify and
        // adds a problem.
        QTest::newRow("mistyped: verify") << QByteArray("[database]\ntls = verfy\n") << QByteArray()
                                          << int(data::TlsMode::Verify) << QString() << true;
        QTest::newRow("mistyped in the environment") << QByteArray("[database]\n") << QByteArray("sim")
                                                     << int(data::TlsMode::Verify) << QString() << true;
        // A ca path containing ';' is dropped, leaving ca empty, and is reported as a problem.
        QTest::newRow("a ca the driver cannot take") << QByteArray("[database]\nca = /a;b.pem\n") << QByteArray()
                                                     << int(data::TlsMode::Preferred) << QString() << true;
    }

    void tlsSettings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, envTls);
        QFETCH(int, mode);
        QFETCH(QString, ca);
        QFETCH(bool, problem);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"vantorel.conf"_s);
        write(file, content);
        // An empty envTls leaves the variable unset for the row.
        if (!envTls.isEmpty())
            qputenv("VANTOREL_DB_TLS", envTls);
        data::SettingsReport rep;
        const data::ConnectionSettings s = data::ConnectionSettings::load(file, &rep);
        // Cleared before the comparisons, so a failing row leaves no VANTOREL_DB_TLS behind.
        qunsetenv("VANTOREL_DB_TLS");
        QCOMPARE(int(s.tls), mode);
        QCOMPARE(s.ca, ca);
        QCOMPARE(!rep.problems.isEmpty(), problem);
    }

    // What stands at the settings file's path but is not a settings file is
    // said to be so (never "absent"), and nothing of it is used.
    void notASettingsFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("a folder") << u"folder"_s << u"pasta"_s;
        QTest::newRow("a loop of links") << u"loop"_s << u"laço"_s;
        QTest::newRow("a link to nothing") << u"dangling"_s << u"destino ausente"_s;
        QTest::newRow("binary content") << u"binary"_s << u"binário"_s;
        QTest::newRow("10 MB") << u"huge"_s << u"grande demais"_s;
    }

    void notASettingsFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        // Cleared so that the environment cannot mask the expected default user.
        qunsetenv("VANTOREL_DB_USER");
        QTemporaryDir dir;
        const QString file = dir.filePath(u"vantorel.conf"_s);
        if (kind == u"folder"_s) {
            // mkpath makes a directory at the settings file's own path.
            QVERIFY(QDir().mkpath(file));
        } else if (kind == u"loop"_s) {
            // file links to b and b links back to file, so resolving either never ends.
            QVERIFY(QFile::link(dir.filePath(u"b"_s), file));
            QVERIFY(QFile::link(file, dir.filePath(u"b"_s)));
        } else if (kind == u"dangling"_s) {
            // The link's target "nada" is never created.
            QVERIFY(QFile::link(dir.filePath(u"nada"_s), file));
        } else if (kind == u"binary"_s) {
            // The explicit size keeps the bytes after the first NUL, which a plain C-string
            // construction would cut off. The valid user line before them must still be ignored.
            write(file, QByteArray("[database]\nuser=lixo\n\x7f" "ELF\x02\x01\x01\x00\x00\x00", 30));
        } else {
            QByteArray junk = "[database]\nuser=lixo\n";
            // Grows the content to at least 10 MiB, large enough to be refused as too big.
            while (junk.size() < 10 * 1024 * 1024)
                junk += "lixo sem sinal de igual algum\n";
            write(file, junk);
        }
        data::SettingsReport rep;
        const data::ConnectionSettings s = data::ConnectionSettings::load(file, &rep);
        // The path is found yet unreadable as settings. notSettingsFile must name its kind, the
        // user stays the default root despite the user=lixo line, no problems are logged, and
        // settingsFileValue reads nothing from it either.
        QVERIFY(rep.fileFound);
        QVERIFY(!rep.fileReadable);
        QVERIFY2(rep.notSettingsFile.contains(said), qPrintable(rep.notSettingsFile));
        QCOMPARE(s.user, u"root"_s);
        QCOMPARE(rep.user, data::SettingOrigin::Default);
        QVERIFY(rep.problems.isEmpty());
        QVERIFY(data::settingsFileValue(file, u"database/user"_s).isEmpty());
    }

    // A file of junk lines lists a bounded number of them, then how many more.
    void junkWarningsAreCapped()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"vantorel.conf"_s);
        QByteArray junk = "[database]\nport=3310\n";
        // Adds 2000 lines without '=' after the valid header and port line, far more than the cap.
        for (int i = 0; i < 2000; ++i)
            junk += "lixo\n";
        write(file, junk);
        qunsetenv("VANTOREL_DB_PORT");
        data::SettingsReport rep;
        const data::ConnectionSettings s = data::ConnectionSettings::load(file, &rep);
        QCOMPARE(s.port, 3310); // the good lines still count
        QCOMPARE(rep.problems.size(), data::kMaxSettingsProblems + 1);
        QCOMPARE(rep.problems.first(), u"linha 3 sem '='"_s);
        QCOMPARE(rep.problems.last(), u"mais %1 avisos não mostrados"_s.arg(2000 - data::kMaxSettingsProblems));
    }

    // Blanks around the value are dropped and one pair of quotes is removed
    // (what settings files in use rely on); where that may not be what was
    // meant, a warning says so, never with the password in it.
    void passwordWarnings_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("warnings"); // a word of each
        // Blanks around '=' are dropped without a warning.
        QTest::newRow("plain, blanks around '='") << QByteArray("password = s3gr3d0") << QString() << u"s3gr3d0"_s
                                                  << QStringList{};
        // Trailing blanks and the CR are dropped, with a warning about the line's end.
        QTest::newRow("trailing blanks dropped") << QByteArray("password = s3gr3d0  \r") << QString()
                                                 << u"s3gr3d0"_s << QStringList{u"fim da linha"_s};
        QTest::newRow("quotes removed") << QByteArray("password=\"s3gr3d0\"") << QString() << u"s3gr3d0"_s
                                        << QStringList{u"aspas em volta"_s};
        // Inside the quotes a trailing blank is kept, and it is warned about separately.
        QTest::newRow("quotes keep a trailing blank")
            << QByteArray("password=\"s3gr3d0 \"") << QString() << u"s3gr3d0 "_s
            << QStringList{u"aspas em volta"_s, u"termina com espaço"_s};
        // Only the outer pair of quotes is removed. The inner quotes stay part of the password,
        // and a second warning says so.
        QTest::newRow("a second pair of quotes is the password's")
            << QByteArray("password=\"\"s3gr3d0\"\"") << QString() << u"\"s3gr3d0\""_s
            << QStringList{u"aspas em volta"_s, u"entre aspas, que fazem parte"_s};
        // A password from the environment is used unchanged, leading blank or quotes included, but
        // each oddity is warned about. These rows write only the section header to the file.
        QTest::newRow("environment used as it stands") << QByteArray() << u" s3gr3d0"_s << u" s3gr3d0"_s
                                                       << QStringList{u"VANTOREL_DB_PASSWORD começa"_s};
        QTest::newRow("environment in quotes") << QByteArray() << u"'s3gr3d0'"_s << u"'s3gr3d0'"_s
                                               << QStringList{u"VANTOREL_DB_PASSWORD está entre aspas"_s};
    }

    void passwordWarnings()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, environment);
        QFETCH(QString, password);
        QFETCH(QStringList, warnings);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"vantorel.conf"_s);
        // The row's line is placed under [database]; an empty line leaves the section with no
        // keys.
        write(file, "[database]\n" + line + "\n");
        // A null environment string means the variable is unset; only the environment rows pass a
        // value and so set it.
        if (environment.isNull())
            qunsetenv("VANTOREL_DB_PASSWORD");
        else
            qputenv("VANTOREL_DB_PASSWORD", environment.toUtf8());
        data::SettingsReport rep;
        const data::ConnectionSettings s = data::ConnectionSettings::load(file, &rep);
        qunsetenv("VANTOREL_DB_PASSWORD");
        QCOMPARE(s.password, password);
        // Warnings must match in count and order, each containing its row's word, and none may
        // quote the password.
        QCOMPARE(rep.passwordWarnings.size(), warnings.size());
        for (int i = 0; i < warnings.size(); ++i)
            QVERIFY2(rep.passwordWarnings[i].contains(warnings[i]), qPrintable(rep.passwordWarnings.join(u'|')));
        QVERIFY(!rep.passwordWarnings.join(u' ').contains(u"s3gr3d0"_s));
    }
};

// Runs under a QCoreApplication. The .moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
