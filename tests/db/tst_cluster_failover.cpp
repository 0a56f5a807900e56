// The terminal on a three-node Galera cluster whose nodes die, restart,
// stop answering or fall out of step under it: each connection uses the
// first node that is usable, moves on when its node goes, and writes what a
// person did exactly once.
#include "BoardWait.h"
#include "Cluster.h"
#include "ScriptedMessages.h"
#include "TcpProxy.h"
#include "TestDatabase.h"

#include "app/MainWindow.h"
#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "data/rows/Statement.h"
#include "workshop/checks/ClusterCheck.h"
#include "workshop/board/Session.h"

#include <QLabel>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString node(int n)
{
    return cluster::nodes().value(n - 1);
}

// A loopback port where nothing listens: a server that is down.
int deadPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

enum class Fault { None, Down, Silent, Desynced, ReplicationOff };

} // namespace

class TestClusterFailover : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClusterDatabase> m_cdb;
    int m_connections = 0;

    // A terminal's connection: `first` plays sys.txt's host, `hosts` the list.
    std::unique_ptr<data::Database> connection(const QString& first, const QString& hosts)
    {
        auto db = std::make_unique<data::Database>(u"failover_%1"_s.arg(++m_connections));
        data::ConnectionSettings s = m_cdb->settings(1);
        s.host = first.section(u':', 0, -2);
        s.port = first.section(u':', -1).toInt();
        s.hosts = hosts;
        db->setSettings(s);
        return db;
    }

    static qint64 count(data::Database& db, const QString& where)
    {
        data::Statement st(db, u"select count(*) from cadbox where descricao = :d"_s);
        st.bind(u":d"_s, where).exec();
        return st.next() ? st.value(0).toLongLong() : -1;
    }

    static void addBox(data::Database& db, int code, const QString& what)
    {
        data::Transaction t(db);
        data::Statement(db, u"insert into cadbox (codbox, descricao) values (:c, :d)"_s)
            .bind(u":c"_s, code)
            .bind(u":d"_s, what)
            .exec();
        t.commit();
    }

    bool waitSynced(int n)
    {
        return QTest::qWaitFor([n] { return cluster::nodeStatus(n, u"wsrep_local_state_comment"_s) == u"Synced"_s; },
                               60000);
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(cluster::available(&why), qPrintable(why));
        QVERIFY2(cluster::restoreAllNodes(&why), qPrintable(why));
        m_cdb = std::make_unique<ClusterDatabase>(u"vt_cluster_failover"_s);
        REQUIRE_CLUSTER_DB(*m_cdb);
    }

    void cleanup()
    {
        QString why;
        QVERIFY2(cluster::restoreAllNodes(&why), qPrintable(why));
    }

    void cleanupTestCase() { m_cdb.reset(); }

    // The first node that answers and is Synced is used, in the list's
    // order; one that is down, silent, out of step or not replicating is
    // passed over for the next.
    void firstUsableNode_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("expected");
        QTest::newRow("first node usable") << Fault::None << 1;
        QTest::newRow("first node down") << Fault::Down << 2;
        QTest::newRow("first node silent") << Fault::Silent << 2;
        QTest::newRow("first node desynced") << Fault::Desynced << 2;
        QTest::newRow("first node with replication off") << Fault::ReplicationOff << 2;
    }

    void firstUsableNode()
    {
        QFETCH(Fault, fault);
        QFETCH(int, expected);
        QString first = node(1);
        std::unique_ptr<TcpProxy> proxy;
        QString setting, undo;
        switch (fault) {
        case Fault::None:
            break;
        case Fault::Down:
            first = u"127.0.0.1:%1"_s.arg(deadPort());
            break;
        case Fault::Silent:
            proxy = std::make_unique<TcpProxy>(quint16(cluster::nodePort(1)));
            proxy->setSilent(true);
            first = u"127.0.0.1:%1"_s.arg(proxy->port());
            break;
        case Fault::Desynced:
            setting = u"set global wsrep_desync = ON"_s;
            undo = u"set global wsrep_desync = OFF"_s;
            break;
        case Fault::ReplicationOff:
            setting = u"set global wsrep_on = OFF"_s;
            undo = u"set global wsrep_on = ON"_s;
            break;
        }
        if (!setting.isEmpty())
            QVERIFY(m_cdb->execOn(1, setting));
        auto restore = qScopeGuard([&] {
            if (!undo.isEmpty()) {
                m_cdb->execOn(1, undo);
                waitSynced(1);
            }
        });

        auto db = connection(first, node(2) + u", "_s + node(3));
        QVERIFY(db->open());
        QCOMPARE(db->nodeInUse(), node(expected));
        QVERIFY(db->isClusterNode());
        QCOMPARE(db->nodeAttempts().size(), expected);
        QCOMPARE(db->nodeAttempts().last(), node(expected) + u": em uso"_s);
        // The nodes offer TLS, and the default takes it.
        QVERIFY(db->linkSecurity().tlsVersion.startsWith(u"TLSv1."_s));
        // What it reads is the cluster's.
        QCOMPARE(count(*db, u"nenhum"_s), 0);
    }

    // With tls = verify, the node moved to is checked as the first would
    // be: its certificate against the authority, under its own name.
    void verifyOnTheNodeMovedTo()
    {
        const QString ca = qEnvironmentVariable("VANTOREL_GALERA_CA");
        QVERIFY2(!ca.isEmpty(), "VANTOREL_GALERA_CA is not set (run through ./run-tests)");
        auto db = connection(u"127.0.0.1:%1"_s.arg(deadPort()), node(2) + u", "_s + node(3));
        data::ConnectionSettings s = db->settings();
        s.tls = data::TlsMode::Verify;
        s.ca = ca;
        db->setSettings(s);
        QVERIFY(db->open());
        QCOMPARE(db->nodeInUse(), node(2));
        QVERIFY(db->linkSecurity().chainChecked);
        QVERIFY(db->linkSecurity().nameChecked);
        QCOMPARE(count(*db, u"nenhum"_s), 0);
    }

    // A connection kept to one node (the one that stops another's
    // statement: connection ids are per node) opens there only, and leaves
    // a node it is open on when told another.
    void keptToOneNode()
    {
        auto db = connection(node(1), node(2) + u","_s + node(3));
        QVERIFY(db->open());
        QCOMPARE(db->nodeInUse(), node(1));
        db->setOnlyNode(node(3));
        QVERIFY(!db->isOpen());
        db->ensureOpen();
        QCOMPARE(db->nodeInUse(), node(3));
        QCOMPARE(db->nodeAttempts().size(), 1);
        db->setOnlyNode(node(3));
        QVERIFY(db->isOpen());
        db->setOnlyNode(QString());
        db->close();
        db->ensureOpen();
        QCOMPARE(db->nodeInUse(), node(1));
    }

    // No usable node: the attempt fails as a lost connection (the stale-data
    // banner's case), naming each node and why it was passed.
    void noUsableNode()
    {
        QVERIFY(m_cdb->execOn(2, u"set global wsrep_desync = ON"_s));
        auto restore = qScopeGuard([&] {
            m_cdb->execOn(2, u"set global wsrep_desync = OFF"_s);
            waitSynced(2);
        });
        auto db = connection(u"127.0.0.1:%1"_s.arg(deadPort()), node(2));
        try {
            db->open();
            QFAIL("opened with no usable node");
        } catch (const data::DbError& e) {
            QVERIFY(e.connectionLost());
            QVERIFY2(e.message().startsWith(u"Nenhum servidor do banco de dados pôde ser usado.\n"_s),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(node(2) + u": nó do cluster não está pronto"_s), qPrintable(e.message()));
        }
        QVERIFY(!db->isOpen());
        QVERIFY(db->nodeInUse().isEmpty());
    }

    // A single server is used as before: one node, not a cluster node.
    void singleServer()
    {
        TestDatabase tdb(u"vt_cluster_single"_s);
        REQUIRE_DB(tdb);
        data::Database db(u"single"_s);
        data::ConnectionSettings s = tdb.settings();
        db.setSettings(s);
        QVERIFY(db.open());
        QVERIFY(!db.isClusterNode());
        QCOMPARE(db.nodeInUse(), u"%1:%2"_s.arg(s.host).arg(s.port));
        QCOMPARE(db.nodeAttempts().size(), 1);
    }

    // The node in use dies (SIGKILL) between two actions: the next read and
    // the next action reach another node without an error, and each write is
    // there exactly once. Once back, the first node is used again by a new
    // connection, as it is listed first.
    void actionsGoOnWhenTheNodeDies()
    {
        auto db = connection(node(1), node(2) + u","_s + node(3));
        QVERIFY(db->open());
        QCOMPARE(db->nodeInUse(), node(1));
        addBox(*db, 501, u"antes da queda"_s);
        QSignalSpy lost(db.get(), &data::Database::connectionLost);

        QString why;
        QVERIFY2(cluster::killNode(1, &why), qPrintable(why));
        QCOMPARE(count(*db, u"antes da queda"_s), 1);
        QCOMPARE(db->nodeInUse(), node(2));
        addBox(*db, 502, u"depois da queda"_s);
        QCOMPARE(db->nodeInUse(), node(2));
        QCOMPARE(m_cdb->scalarOn(3, u"select count(*) from cadbox where codbox in (501, 502)"_s), QVariant(2));

        // An action as the first thing after the loss, with no read before.
        QVERIFY2(cluster::startNode(1, &why), qPrintable(why));
        QVERIFY2(cluster::killNode(2, &why), qPrintable(why));
        addBox(*db, 503, u"segunda queda"_s);
        QVERIFY(db->nodeInUse() == node(1) || db->nodeInUse() == node(3));
        QCOMPARE(lost.count(), 0);

        QVERIFY2(cluster::startNode(2, &why), qPrintable(why));
        auto fresh = connection(node(1), node(2) + u","_s + node(3));
        QVERIFY(fresh->open());
        QCOMPARE(fresh->nodeInUse(), node(1));
        data::Statement st(*fresh, u"select codbox from cadbox where codbox between 501 and 503 order by codbox"_s);
        st.exec();
        QList<int> codes;
        while (st.next())
            codes << st.value(0).toInt();
        QCOMPARE(codes, (QList<int>{501, 502, 503}));
    }

    // A node that stops answering in the middle of the session (a cable
    // pulled, a node frozen) is left for the next within the floor's 15 s:
    // the read that found it silent runs again there, without a word.
    void aNodeThatStopsAnswering()
    {
        TcpProxy proxy(quint16(cluster::nodePort(1)));
        auto db = connection(u"127.0.0.1:%1"_s.arg(proxy.port()), node(2) + u","_s + node(3));
        QVERIFY(db->open());
        addBox(*db, 511, u"antes do silêncio"_s);
        proxy.setSilent(true);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(count(*db, u"antes do silêncio"_s), 1);
        QVERIFY2(clock.elapsed() < 15000, qPrintable(u"%1 ms"_s.arg(clock.elapsed())));
        QCOMPARE(db->nodeInUse(), node(2));
    }

    // --check names the nodes, the one used and those passed over; on the
    // cluster its size and state, and each written table the cluster cannot
    // replicate safely.
    void checkReport()
    {
        ClusterDatabase cdb(u"vt_cluster_check"_s);
        REQUIRE_CLUSTER_DB(cdb);
        const QString dead = u"127.0.0.1:%1"_s.arg(deadPort());
        data::Database db(u"check"_s);
        data::ConnectionSettings s = cdb.settings(1);
        s.host = u"127.0.0.1"_s;
        s.port = dead.section(u':', -1).toInt();
        s.hosts = node(2) + u","_s + node(3);
        db.setSettings(s);
        QVERIFY(db.open());
        data::SettingsReport report;
        report.hosts = data::SettingOrigin::Environment;
        QStringList lines = workshop::clusterCheckLines(db, report, workshop::checkSchema(db).engines);
        QCOMPARE(lines.value(0), u"nós:       %1, %2, %3  (sys.txt, depois hosts de ambiente VANTOREL_DB_HOSTS)"_s
                                     .arg(dead, node(2), node(3)));
        QVERIFY2(lines.value(1).startsWith(u"AVISO:     nó passado: %1: "_s.arg(dead)), qPrintable(lines.value(1)));
        QCOMPARE(lines.value(2), u"nó usado:  %1"_s.arg(node(2)));
        QCOMPARE(lines.value(3), u"cluster:   Galera, 3 nós, componente Primary; este nó: Synced"_s);
        QCOMPARE(lines.value(4), u"cluster:   as tabelas que o terminal grava replicam com segurança"_s);
        QCOMPARE(lines.size(), 5);

        // A MyISAM table, and a table the terminal deletes from with no
        // primary key; a written table without one it never deletes from
        // (tecnicos) is fine.
        QVERIFY(cdb.execOn(2, u"alter table log_sistema engine = MyISAM"_s));
        QVERIFY(cdb.execOn(2, u"alter table imprimir modify codimprimir bigint not null, drop primary key"_s));
        lines = workshop::clusterCheckLines(db, report, workshop::checkSchema(db).engines);
        QCOMPARE(lines.mid(4), (QStringList{
            u"AVISO:     cluster: log_sistema é MyISAM; o cluster não replica suas gravações com segurança"_s,
            u"AVISO:     cluster: imprimir não tem chave primária e o terminal apaga linhas dela; o cluster não "
            "replica isso com segurança"_s}));

        // A single server: one node, no cluster lines.
        TestDatabase single(u"vt_cluster_check_single"_s);
        REQUIRE_DB(single);
        data::Database plain(u"check_single"_s);
        plain.setSettings(single.settings());
        QVERIFY(plain.open());
        lines = workshop::clusterCheckLines(plain, data::SettingsReport{}, workshop::checkSchema(plain).engines);
        QCOMPARE(lines, (QStringList{u"nós:       %1"_s.arg(plain.nodeInUse()), u"nó usado:  %1"_s.arg(plain.nodeInUse()),
                                     u"cluster:   não (servidor único)"_s}));
    }

    // The board of a running terminal whose node dies: the next refresh
    // reads from another node, with fresh rows, no banner and no box.
    void boardRefreshesFromAnotherNode()
    {
        ScriptedMessages msgs;
        QVERIFY(m_cdb->execOn(1, u"insert into cadmoeda values (1, 'REAL')"_s));
        QVERIFY(m_cdb->execOn(1, u"insert into cadempresa values (1, NULL, 'OFICINA')"_s));
        QVERIFY(m_cdb->execOn(1, u"insert into cadfunc values (5, 'Carlos', 1)"_s));
        QVERIFY(m_cdb->execOn(1, u"insert into cadcliente (codcli, cliente) values (1, 'João')"_s));
        const QString order = u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, "
                              "placa, codfuncTecnico, codmoeda) values (?, 1, 'S', 'I', 'I', 'N', '2026-12-01', ?, 5, 1)"_s;
        QVERIFY(m_cdb->execOn(1, order, {1, u"AAA-1111"_s}));
        QVERIFY(m_cdb->execOn(1, order, {2, u"BBB-2222"_s}));

        TestDatabase::writeSysTxtBesideExecutable(u"127.0.0.1"_s);
        workshop::Session session(u"cluster_board"_s);
        data::ConnectionSettings cs = m_cdb->settings(1);
        cs.hosts = node(2) + u", "_s + node(3);
        session.db().setSettings(cs);
        MainWindow w(session);
        w.show();
        QVERIFY(connectAndWait(w));
        QVERIFY(!w.staleMode());
        QCOMPARE(session.qryOS().recordCount(), 2);

        QString why;
        QVERIFY2(cluster::killNode(1, &why), qPrintable(why));
        QVERIFY(m_cdb->execOn(2, order, {3, u"CCC-3333"_s}));
        const int before = refreshesSoFar(w);
        w.Timer1Timer();
        QVERIFY(waitForBoard(w, before, 15000));
        QVERIFY(!w.staleMode());
        QVERIFY(w.banner()->isHidden());
        QCOMPARE(session.qryOS().recordCount(), 3);
        QVERIFY(msgs.shown().isEmpty());

    }
};

QTEST_MAIN(TestClusterFailover)
#include "tst_cluster_failover.moc"
