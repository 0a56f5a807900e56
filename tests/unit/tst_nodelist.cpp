// The node list: the settings file's [database] hosts and VANTOREL_DB_HOSTS,
// and the order in which a connection tries the nodes.
#include "data/connection/ConnectionSettings.h"
#include "data/connection/NodeList.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString texts(const QList<data::Node>& nodes)
{
    QStringList out;
    for (const data::Node& n : nodes)
        out << n.text();
    return out.join(u' ');
}

} // namespace

class TestNodeList : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        for (const char* v : {"VANTOREL_DB_PORT", "VANTOREL_DB_HOSTS", "VANTOREL_DB_NAME", "VANTOREL_DB_USER",
                              "VANTOREL_DB_PASSWORD"})
            qunsetenv(v);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("nodes");
        QTest::addColumn<int>("problems");
        QTest::newRow("example") << u"10.0.0.11, 10.0.0.12:3307, 10.0.0.13"_s
                                 << u"10.0.0.11:3306 10.0.0.12:3307 10.0.0.13:3306"_s << 0;
        QTest::newRow("names, blanks, empty entries") << u" db1 ,, db2:3310 ,"_s << u"db1:3306 db2:3310"_s << 0;
        QTest::newRow("empty") << u""_s << u""_s << 0;
        QTest::newRow("IPv6 with and without port") << u"[fd00::2]:3307, [fd00::3], [::ffff:10.0.0.1]"_s
                                                    << u"[fd00::2]:3307 [fd00::3]:3306 [::ffff:10.0.0.1]:3306"_s << 0;
        // Typos of a port are never taken for an IPv6 host that cannot be
        // reached; a bare IPv6 address needs its brackets.
        QTest::newRow("port typos") << u"10.0.0.12:3307:, 10.0.0.12::3307, h:+3306, h: 3306, h:03306x, ok:3306"_s
                                    << u"ok:3306"_s << 5;
        QTest::newRow("bare IPv6") << u"fd00::3"_s << u""_s << 1;
        QTest::newRow("not a host") << u"[a b]:3306, [fd00::2, []:3306, db\tone, db..x, .db, db., a/b, h@x"_s
                                    << u""_s << 9;
        QTest::newRow("port bounds") << u"a:1, b:65535, c:65536"_s << u"a:1 b:65535"_s << 1;
        QTest::newRow("bad ports and a blank in a name are left out")
            << u"a:0, b:99999, c:x, d e, f:3308"_s << u"f:3308"_s << 4;
        QTest::newRow("a colon with nothing after") << u"g:"_s << u""_s << 1;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, nodes);
        QFETCH(int, problems);
        QStringList found;
        QCOMPARE(texts(data::parseNodeList(text, 3306, &found)), nodes);
        QCOMPARE(found.size(), problems);
        for (const QString& p : found)
            QVERIFY2(p.startsWith(u"nó inválido na lista de servidores: "_s), qPrintable(p));
    }

    // Each problem names its entry and why; a long list of bad entries gives
    // the first ones and a count, each entry cut to a readable length.
    void problemsAreNamedAndCapped()
    {
        QStringList found;
        QVERIFY(data::parseNodeList(u"fd00::3"_s, 3306, &found).isEmpty());
        QCOMPARE(found, QStringList{u"nó inválido na lista de servidores: \"fd00::3\": escreva um endereço IPv6 entre "
                                    u"colchetes: [fd00::3]"_s});

        found.clear();
        QStringList entries;
        for (int i = 0; i < 1000; ++i)
            entries << u"10.0.%1.1:33x"_s.arg(i) + QString(200, u'9');
        entries << u"good:3307"_s;
        QCOMPARE(texts(data::parseNodeList(entries.join(u','), 3306, &found)), u"good:3307"_s);
        QCOMPARE(found.size(), data::MaxNodeListProblems + 1);
        QCOMPARE(found.last(), u"mais %1 nós inválidos não mostrados"_s.arg(1000 - data::MaxNodeListProblems));
        for (const QString& p : found)
            QVERIFY2(p.size() < 160, qPrintable(p));
    }

    // The first nodes of a long list, then how many more.
    void firstOfALongList()
    {
        const QStringList three{u"a"_s, u"b"_s, u"c"_s};
        QCOMPARE(data::firstOf(three, 3), three);
        QCOMPARE(data::firstOf(three, 2), (QStringList{u"a"_s, u"b"_s, u"e mais 1"_s}));
    }

    // sys.txt's host and the settings' port come first, then the list in
    // order, each node once; a list entry without a port takes the port.
    void candidatesStartWithTheHost()
    {
        data::ConnectionSettings s;
        s.host = u"10.0.0.11"_s;
        s.port = 3307;
        QCOMPARE(texts(data::candidateNodes(s)), u"10.0.0.11:3307"_s);
        // The host again, with or without its port, is the same node; on
        // another port it is another server.
        s.hosts = u"10.0.0.12, 10.0.0.11:3307, 10.0.0.11, 10.0.0.11:3306, 10.0.0.12"_s;
        QCOMPARE(texts(data::candidateNodes(s)), u"10.0.0.11:3307 10.0.0.12:3307 10.0.0.11:3306"_s);
        s.host.clear();
        QCOMPARE(texts(data::candidateNodes(s)), u"10.0.0.12:3307 10.0.0.11:3307 10.0.0.11:3306"_s);
    }

    void fromSettingsFileAndEnvironment()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"vantorel.conf"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[database]\nport = 3310\nhosts = db2, db3:3311, db4:nope\n");
        f.close();

        data::SettingsReport r;
        data::ConnectionSettings s = data::ConnectionSettings::load(file, &r);
        QCOMPARE(r.hosts, data::SettingOrigin::File);
        QCOMPARE(s.hosts, u"db2, db3:3311, db4:nope"_s);
        QCOMPARE(r.problems,
                 QStringList{u"nó inválido na lista de servidores: \"db4:nope\": porta inválida (de 1 a 65535)"_s});
        s.host = u"db1"_s;
        QCOMPARE(texts(data::candidateNodes(s)), u"db1:3310 db2:3310 db3:3311"_s);

        qputenv("VANTOREL_DB_HOSTS", "db9");
        s = data::ConnectionSettings::load(file, &r);
        QCOMPARE(r.hosts, data::SettingOrigin::Environment);
        QVERIFY(r.problems.isEmpty());
        s.host = u"db1"_s;
        QCOMPARE(texts(data::candidateNodes(s)), u"db1:3310 db9:3310"_s);

        // Set but empty in the environment: no list, whatever the file says.
        qputenv("VANTOREL_DB_HOSTS", "");
        s = data::ConnectionSettings::load(file, &r);
        s.host = u"db1"_s;
        QCOMPARE(texts(data::candidateNodes(s)), u"db1:3310"_s);
    }
};

QTEST_GUILESS_MAIN(TestNodeList)
#include "tst_nodelist.moc"
