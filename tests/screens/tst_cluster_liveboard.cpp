// The board and the wall display on one node of the Galera cluster follow
// what is written on the others: the office on node 1, a mechanic on node
// 3; each change shows on node 2's board within seconds of the moment node 2
// applied it, through the change probe (the minute refresh is an hour away).
#include "BoardUnderTest.h"
#include "Cluster.h"
#include "Fixtures.h"

#include "data/connection/Database.h"
#include "workshop/board/BoardActions.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Galera applies a write on the other nodes within milliseconds on a healthy
// cluster; the board's bound holds from there.
constexpr int kShownWithinMs = 3000;

} // namespace

class TestClusterLiveBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(cluster::available(&why), qPrintable(why));
        TestDatabase::writeSysTxtBesideExecutable();
    }

    void otherNodesChangesShown_data()
    {
        QTest::addColumn<bool>("wall");
        QTest::newRow("terminal") << false;
        QTest::newRow("wall display") << true;
    }

    void otherNodesChangesShown()
    {
        QFETCH(bool, wall);
        ClusterDatabase cdb(u"vt_cluster_liveboard"_s);
        REQUIRE_CLUSTER_DB(cdb);
        TestDatabase& t = cdb.fixture();
        t.exec(u"insert into cadmoeda values (1, 'REAL')"_s);
        t.exec(u"insert into cadempresa values (1, NULL, 'OFICINA')"_s);
        t.exec(u"insert into cadfunc values (5, 'CARLOS', 1)"_s);
        t.exec(u"insert into cadcliente (codcli, cliente) values (1, 'ANA')"_s);
        const QString order = u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, "
                              "dtprevisao, HrPrevEntrega, placa, codfuncTecnico, codmoeda, chamarcliente) "
                              "values (?, 1, 'S', 'I', 'A', 'N', '2026-12-01', current_date, '17:00:00', ?, ?, 1, 0)"_s;
        t.exec(order, {800, u"AAA1A11"_s, 5});
        t.exec(order, {801, u"BBB2B22"_s, 0});
        QCOMPARE(cdb.scalarOn(2, u"select count(*) from pedido"_s).toInt(), 2);

        qputenv("VANTOREL_REFRESH_SECONDS", "3600");
        BoardUnderTest board(wall, cdb.settings(2));
        qunsetenv("VANTOREL_REFRESH_SECONDS");
        QVERIFY(board.start());
        QVERIFY(board.panel(800).contains(u"AAA1A11"_s));

        // The office, on node 1: a new order, and a plate corrected.
        QVERIFY(cdb.execOn(1, order, {802, u"CCC3C33"_s, 5}));
        QTRY_VERIFY_WITH_TIMEOUT(board.panel(802).contains(u"CCC3C33"_s), kShownWithinMs);
        QVERIFY(cdb.execOn(1, u"update pedido set placa = 'AAA1A19' where numped = 800"_s));
        QTRY_VERIFY_WITH_TIMEOUT(board.panel(800).contains(u"AAA1A19"_s), kShownWithinMs);

        // A mechanic on node 3 takes the waiting order over.
        data::Database third(u"terceiro_no"_s);
        third.setSettings(cdb.settings(3));
        workshop::takeOverFromBoard(third, testUser(u"5"_s), workshop::OrderNumber(801));
        QTRY_VERIFY_WITH_TIMEOUT(!board.panel(801).isNull(), kShownWithinMs);
        QVERIFY(board.loader()->probesThatRefreshed() >= 3);
    }
};

QTEST_MAIN(TestClusterLiveBoard)
#include "tst_cluster_liveboard.moc"
