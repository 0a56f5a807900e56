// The terminal on a three-node Galera cluster whose nodes die, restart and
// fall out of step under it.
#include "Cluster.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestClusterFailover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(cluster::available(&why), qPrintable(why));
        QVERIFY2(cluster::restoreAllNodes(&why), qPrintable(why));
    }

    void cleanup()
    {
        QString why;
        QVERIFY2(cluster::restoreAllNodes(&why), qPrintable(why));
    }

    // The cluster the test command starts: three Synced nodes that see each
    // other's writes, and a killed node that rejoins with what it missed.
    void clusterReplicatesAndRejoins()
    {
        ClusterDatabase cdb(u"vt_cluster_whole"_s);
        REQUIRE_CLUSTER_DB(cdb);
        QCOMPARE(cluster::nodeCount(), 3);
        for (int n = 1; n <= 3; ++n) {
            QCOMPARE(cluster::nodeStatus(n, u"wsrep_local_state_comment"_s), u"Synced"_s);
            QCOMPARE(cluster::nodeStatus(n, u"wsrep_cluster_size"_s), u"3"_s);
        }

        QString why;
        QVERIFY2(cluster::killNode(3, &why), qPrintable(why));
        QVERIFY(!cluster::nodeRunning(3));
        QVERIFY(cluster::nodeStatus(3, u"wsrep_ready"_s).isEmpty());
        cdb.fixture().exec(u"insert into cadbox (codbox, descricao) values (?, ?)"_s, {77, u"Box da falha"_s});

        QVERIFY2(cluster::startNode(3, &why), qPrintable(why));
        QCOMPARE(cluster::nodeStatus(3, u"wsrep_cluster_size"_s), u"3"_s);
        QCOMPARE(cdb.scalarOn(3, u"select descricao from cadbox where codbox = ?"_s, {77}), QVariant(u"Box da falha"_s));
    }
};

QTEST_GUILESS_MAIN(TestClusterFailover)
#include "tst_cluster_failover.moc"
