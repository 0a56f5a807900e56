// The terminal's log file: one intact line per event, passwords never
// written (nor their escaped echoes), the size limit with its older files,
// the connection's changes only, several threads and several processes
// writing at once through rotation, and a full disk.
#include "data/AppLog.h"
#include "data/connection/ConnectionSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <barrier>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A writer process of the rotation race: waits for the start file, then
// writes `count` numbered lines under its own name into the log of `folder`.
int writerProcess(const QStringList& args)
{
    const QString folder = args.value(2);
    const QString name = args.value(3);
    const int count = args.value(4).toInt();
    const QString go = args.value(5);
    applog::setDirectory(folder);
    applog::setLimits(4096, 1000);
    while (!QFileInfo::exists(go))
        QThread::usleep(200);
    for (int i = 0; i < count; ++i)
        applog::action(name, QString::number(i), {}, u"y"_s.repeated(60));
    return 0;
}

} // namespace

class TestAppLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QStringList lines(const QString& file = {})
    {
        QFile f(file.isEmpty() ? applog::path() : file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out = QString::fromUtf8(f.readAll()).split(u'\n');
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }

private slots:
    void init()
    {
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()));
        QDir(folder).removeRecursively();
        applog::setDirectory(folder);
        applog::setLimits(1024 * 1024, 2);
        applog::resetConnectionStates();
    }

    void defaultFolderIsTheUsersStateFolder()
    {
        applog::setDirectory({});
        qunsetenv("VANTOREL_LOG_DIR");
        qputenv("XDG_STATE_HOME", m_dir.filePath(u"estado"_s).toUtf8());
        QCOMPARE(applog::path(), m_dir.filePath(u"estado/vantorel/vantorel.log"_s));
        qputenv("VANTOREL_LOG_DIR", m_dir.filePath(u"outro"_s).toUtf8());
        QCOMPARE(applog::path(), m_dir.filePath(u"outro/vantorel.log"_s));
        qunsetenv("VANTOREL_LOG_DIR");
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(applog::path(), QDir::homePath() + u"/.local/state/vantorel/vantorel.log"_s);
    }

    // Who, which order and item, and what, each in its own tab-separated
    // field; a text with line breaks and tabs stays one line.
    void actionLine()
    {
        applog::action(u"CARLOS (cód. 7)"_s, u"1234"_s, u"55"_s, u"início do conserto"_s);
        applog::action({}, u"1234"_s, {}, u"aguardando aprovação"_s);
        applog::error(u"Lost connection\nto server\tduring query"_s);
        const QStringList l = lines();
        QCOMPARE(l.size(), 3);
        const QStringList f = l[0].split(u'\t');
        QCOMPARE(f.size(), 7); // time, pid, kind, user, order, item, what
        QVERIFY(QDateTime::fromString(f[0], Qt::ISODateWithMs).isValid());
        QCOMPARE(f.mid(2), (QStringList{u"ACAO"_s, u"usuario=CARLOS (cód. 7)"_s, u"os=1234"_s, u"problema=55"_s,
                                        u"início do conserto"_s}));
        QCOMPARE(l[1].split(u'\t').mid(3, 3), (QStringList{u"usuario=-"_s, u"os=1234"_s, u"problema=-"_s}));
        QCOMPARE(l[2].split(u'\t').mid(2), (QStringList{u"ERRO"_s, u"Lost connection to server during query"_s}));
    }

    // A password given by the settings never reaches the file, whatever line
    // would carry it.
    void passwordNeverWritten()
    {
        QTemporaryDir dir;
        const QString conf = dir.filePath(u"vantorel.conf"_s);
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[database]\npassword=Pa55;w0rd\n");
        f.close();
        qunsetenv("VANTOREL_DB_PASSWORD");
        QCOMPARE(data::ConnectionSettings::load(conf).password, u"Pa55;w0rd"_s);
        applog::error(u"Access denied for user 'root' using password Pa55;w0rd"_s);
        applog::action(u"Pa55;w0rd"_s, u"1"_s, u"2"_s, u"x"_s);
        applog::connection(applog::Link::Down, u"vantorel"_s, u"Pa55;w0rd"_s);
        const QString all = lines().join(u'\n');
        QCOMPARE(lines().size(), 3);
        QVERIFY(!all.contains(u"Pa55"_s));
        QVERIFY(all.contains(u"***"_s));
    }

    // Past the limit the file moves to .1, .1 to .2, and the oldest goes.
    void sizeLimitKeepsTwoOlderFiles()
    {
        applog::setLimits(600, 2);
        for (int i = 0; i < 40; ++i)
            applog::note(u"linha %1 ------------------------------------------"_s.arg(i, 2, 10, QChar(u'0')));
        const QString file = applog::path();
        QVERIFY(QFileInfo(file).size() <= 600);
        QVERIFY(QFileInfo::exists(file + u".1"_s));
        QVERIFY(QFileInfo::exists(file + u".2"_s));
        QVERIFY(!QFileInfo::exists(file + u".3"_s));
        // The newest lines are in the file, the ones before them in .1 and .2,
        // in order and without a gap.
        QStringList all = lines(file + u".2"_s) + lines(file + u".1"_s) + lines(file);
        QVERIFY(all.last().endsWith(u"linha 39 ------------------------------------------"_s));
        int previous = -1;
        for (const QString& l : all) {
            const int n = l.section(u"linha "_s, 1).left(2).toInt();
            if (previous >= 0)
                QCOMPARE(n, previous + 1);
            previous = n;
        }
    }

    // Only the changes of each connection are written.
    void connectionChanges()
    {
        using applog::Link;
        const QList<std::pair<Link, QString>> events{
            {Link::Down, u"a"_s}, {Link::Down, u"a"_s}, {Link::Up, u"a"_s},   {Link::Up, u"a"_s},
            {Link::Up, u"b"_s},   {Link::Down, u"a"_s}, {Link::Down, u"a"_s}, {Link::Up, u"a"_s}};
        for (const auto& [link, name] : events)
            applog::connection(link, name, u"detalhe"_s);
        QStringList got;
        for (const QString& l : lines())
            got << l.split(u'\t').mid(3, 2).join(u' ');
        QCOMPARE(got, (QStringList{u"sem conexão a"_s, u"conexão restabelecida a"_s, u"conexão aberta b"_s,
                                   u"conexão perdida a"_s, u"conexão restabelecida a"_s}));
    }

    // Several threads released together: every line is whole and none is lost.
    void threadsWriteWholeLines()
    {
        constexpr int kThreads = 4;
        constexpr int kLines = 300;
        std::barrier sync(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &sync] {
                sync.arrive_and_wait();
                for (int i = 0; i < kLines; ++i)
                    applog::action(u"T%1"_s.arg(t), QString::number(i), {}, u"x"_s.repeated(50));
            });
        for (std::thread& th : threads)
            th.join();
        const QStringList l = lines();
        QCOMPARE(l.size(), kThreads * kLines);
        for (const QString& line : l)
            QVERIFY2(line.split(u'\t').size() == 7 && line.endsWith(u"x"_s.repeated(50)), qPrintable(line));
    }

    // Two processes (each with its own handles and its own lock in memory)
    // released together, writing through many rotations: with the lock file
    // they never move the files over each other, and every line of both is
    // kept, whole, once.
    void twoProcessesRotating()
    {
        constexpr int kLines = 1500;
        for (int round = 0; round < 5; ++round) {
            QTemporaryDir dir;
            const QString folder = dir.filePath(u"log"_s);
            const QString go = dir.filePath(u"go"_s);
            std::vector<std::unique_ptr<QProcess>> writers;
            for (const QString& name : {u"A"_s, u"B"_s}) {
                auto p = std::make_unique<QProcess>();
                p->start(QCoreApplication::applicationFilePath(),
                         {u"--write-lines"_s, folder, name, QString::number(kLines), go});
                QVERIFY(p->waitForStarted());
                writers.push_back(std::move(p));
            }
            QFile(go).open(QIODevice::WriteOnly);
            for (auto& p : writers) {
                QVERIFY(p->waitForFinished(120000));
                QCOMPARE(p->exitCode(), 0);
            }
            QHash<QString, QList<int>> seen;
            const QStringList files = QDir(folder).entryList({u"vantorel.log*"_s}, QDir::Files);
            QVERIFY(files.size() > 20); // it did rotate, many times
            for (const QString& file : files) {
                if (file.endsWith(u".lock"_s))
                    continue;
                for (const QString& line : lines(QDir(folder).filePath(file))) {
                    const QStringList f = line.split(u'\t');
                    QVERIFY2(f.size() == 7 && f[6] == u"y"_s.repeated(60), qPrintable(line));
                    seen[f[3]] << f[4].mid(3).toInt();
                }
            }
            for (const QString& who : {u"usuario=A"_s, u"usuario=B"_s}) {
                QList<int> got = seen.value(who);
                std::sort(got.begin(), got.end());
                QCOMPARE(got.size(), kLines);
                for (int i = 0; i < kLines; ++i)
                    QCOMPARE(got[i], i);
            }
        }
    }

    // A file system that fills up in the middle of a line (here the process's
    // file size limit): the cut line is taken back, so the file holds only
    // whole lines and the next event, once there is room, starts a line of
    // its own.
    void fullDiskWritesWholeLinesOrNone()
    {
        applog::note(u"primeira"_s);
        const qint64 start = QFileInfo(applog::path()).size();
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        rlimit small = old;
        small.rlim_cur = rlim_t(start + 250); // room for a line and a bit
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        for (int i = 0; i < 5; ++i)
            applog::note(u"cheio %1 "_s.arg(i) + u"z"_s.repeated(100));
        QVERIFY(setrlimit(RLIMIT_FSIZE, &old) == 0);
        std::signal(SIGXFSZ, SIG_DFL);
        applog::note(u"depois"_s);

        // Room for one of the five: it is whole, the next four left nothing.
        const QStringList l = lines();
        QVERIFY2(l.size() == 3, qPrintable(l.join(u'\n')));
        QVERIFY(l[0].endsWith(u"\tprimeira"_s));
        QVERIFY2(l[1].endsWith(u"\tcheio 0 "_s + u"z"_s.repeated(100)), qPrintable(l[1]));
        QVERIFY2(l[2].split(u'\t').size() == 4 && l[2].endsWith(u"\tdepois"_s), qPrintable(l[2]));
    }

    // The forms a server echoes a password in, blanked as whole tokens only.
    void redact_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as typed") << u"Pa55;w0rd"_s << u"using password Pa55;w0rd"_s << u"using password ***"_s;
        QTest::newRow("quote doubled by the server")
            << u"ab'cd"_s << u"syntax to use near 'ab''cd' at line 3"_s << u"syntax to use near '***' at line 3"_s;
        QTest::newRow("quote escaped with a backslash")
            << u"ab'cd"_s << u"near 'ab\\'cd' at line 3"_s << u"near '***' at line 3"_s;
        QTest::newRow("backslash doubled")
            << u"back\\slash"_s << u"value 'back\\\\slash' and back\\slash"_s << u"value '***' and ***"_s;
        QTest::newRow("one character: only where it stands alone")
            << u"1"_s << u"os=1234 problema=51 código 1, senha '1'"_s << u"os=1234 problema=51 código ***, senha '***'"_s;
        QTest::newRow("inside a longer word it is another word")
            << u"abc"_s << u"abcdef xabc abc"_s << u"abcdef xabc ***"_s;
        QTest::newRow("punctuation at its ends needs no boundary")
            << u";x;"_s << u"a;x;b"_s << u"a***b"_s;
    }

    void redact()
    {
        QFETCH(QString, secret);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(applog::redact(text, secret), expected);
    }

    // Where the log cannot go, --check is told why.
    void writableProblem()
    {
        QVERIFY(applog::writableProblem().isEmpty());
        applog::note(u"x"_s);
        QVERIFY(applog::writableProblem().isEmpty());

        // A file where the folder should be.
        const QString notAFolder = m_dir.filePath(u"arquivo-no-lugar"_s);
        QFile(notAFolder).open(QIODevice::WriteOnly);
        applog::setDirectory(notAFolder);
        QVERIFY(applog::writableProblem().contains(u"não é uma pasta"_s));

        // A folder where the log file should be.
        const QString folder = m_dir.filePath(u"com-pasta"_s);
        QVERIFY(QDir().mkpath(folder + u"/vantorel.log"_s));
        applog::setDirectory(folder);
        QVERIFY(applog::writableProblem().contains(u"é uma pasta"_s));

        if (::geteuid() != 0) { // root writes anywhere
            const QString closed = m_dir.filePath(u"fechada"_s);
            QVERIFY(QDir().mkpath(closed));
            QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            applog::setDirectory(closed);
            const QString problem = applog::writableProblem();
            QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QVERIFY2(problem.contains(u"não pode ser gravada"_s), qPrintable(problem));
        }
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == u"--write-lines"_s)
        return writerProcess(app.arguments());
    TestAppLog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_applog.moc"
