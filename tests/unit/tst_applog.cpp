// The terminal's log file: one intact line per event, passwords never
// written, the size limit with its older files, the connection's changes
// only, and several threads writing at once.
#include "data/AppLog.h"
#include "data/ConnectionSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <barrier>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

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
};

QTEST_GUILESS_MAIN(TestAppLog)
#include "tst_applog.moc"
