// What blocks each order on the board, against the real server: problem
// items finished out of all, requests waiting, requests refused since the
// repair started, for every board order in one grouped statement.
#include "TcpProxy.h"
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardCounts.h"
#include "workshop/repair/RepairEvents.h"

#include <QtTest>

#include <functional>
#include <limits>

Q_DECLARE_METATYPE(workshop::OrderCounts)

namespace {

// Orders: 1, 2 and 4 are on the board, 3 is not (awaiting pick-up), 4 has no
// problem items. Problem items of order 1:
//  11 finished, started 10/12 08:00
//  12 finished, started 10/12 09:00
//  13 under repair, started 10/12 14:00
//  14 not started
// Order 2: 21 under repair started 10/12 10:00, no time of day on 22 (started 11/12).
// Order 3: 31 under repair.
void seed(TestDatabase& t)
{
    t.exec("insert into pedido (numped, tipoos, tipopedido, status, codfuncTecnico) values "
           "(1, 'S', 'I', 'A', 5), (2, 'S', 'I', 'I', 5), (3, 'S', 'I', 'R', 5), (4, 'S', 'I', 'A', 5),"
           "(5, 'S', 'O', 'A', 5), (6, 'S', 'I', 'A', 0)");
    t.exec("insert into problemaitens (codproblema, numped, status, dtinicio, hrinicio, dtfim, hrfim) values "
           "(11, 1, 'F', '2026-12-10', '08:00:00', '2026-12-10', '09:00:00'),"
           "(12, 1, 'F', '2026-12-10', '09:00:00', '2026-12-10', '11:00:00'),"
           "(13, 1, 'M', '2026-12-10', '14:00:00', NULL, NULL),"
           "(14, 1, 'A', NULL, NULL, NULL, NULL),"
           "(21, 2, 'M', '2026-12-10', '10:00:00', NULL, NULL),"
           "(22, 2, 'M', '2026-12-11', NULL, NULL, NULL),"
           "(31, 3, 'M', '2026-12-10', '10:00:00', NULL, NULL),"
           "(51, 5, 'M', '2026-12-10', '10:00:00', NULL, NULL),"
           "(61, 6, 'A', NULL, NULL, NULL, NULL)");
    // status, order, problem, requested (date time), decided (date time or NULLs)
    const char* ins = "insert into solicitacaoitens (status, numped, codproblema, dtsolicitacao, hrsolicitacao, "
                      "dtApv, hrApv, codprod, qt) values (?, ?, ?, ?, ?, ?, ?, 1, 1)";
    const QVariant null;
    const QList<QVariantList> requests = {
        // order 1: two waiting, on different problem items
        {"P", 1, 13, "2026-12-10", "14:30:00", null, null},
        {"P", 1, 14, "2026-12-10", "08:00:00", null, null},
        // approved: not a block
        {"A", 1, 13, "2026-12-10", "14:10:00", "2026-12-10", "14:20:00"},
        // refused after the start of 13
        {"R", 1, 13, "2026-12-10", "14:05:00", "2026-12-10", "15:00:00"},
        // requested before the start of 13, refused after it: counts
        {"R", 1, 13, "2026-12-10", "13:00:00", "2026-12-10", "14:00:00"},
        // requested and refused before the start of 13: does not
        {"R", 1, 13, "2026-12-10", "12:00:00", "2026-12-10", "13:59:59"},
        // refused on a problem item never started: does not
        {"R", 1, 14, "2026-12-10", "08:00:00", "2026-12-10", "09:00:00"},
        // refusal without decision stamp, requested after the start of 11: counts
        {"R", 1, 11, "2026-12-10", "08:30:00", null, null},
        // order 2: refused on the day of a start without time of day: counts
        {"R", 2, 22, "2026-12-11", "07:00:00", "2026-12-11", "07:30:00"},
        // refused the day before that start: does not
        {"R", 2, 22, "2026-12-10", "16:00:00", "2026-12-10", "17:00:00"},
        // status the office may leave: neither waiting nor refused
        {"X", 2, 21, "2026-12-10", "11:00:00", null, null},
        // order 3 is off the board
        {"P", 3, 31, "2026-12-10", "11:00:00", null, null},
    };
    for (const QVariantList& r : requests)
        t.exec(QString::fromLatin1(ins), r);
}

} // namespace

class TestBoardCounts : public QObject
{
    Q_OBJECT

private slots:
    void counts();
    void paused();
    void followedLog();
    void followedWhateverTheKeysDo_data();
    void followedWhateverTheKeysDo();
    void followerForgetsWhatLeftTheBoard();
    void manyOrders();
    void edgesOfTheLists();
    void texts_data();
    void texts();
    void refusedLeftOutLostThrows_data();
    void refusedLeftOutLostThrows();
};

void TestBoardCounts::counts()
{
    TestDatabase t(QStringLiteral("tst_boardcounts"));
    REQUIRE_DB(t);
    seed(t);
    data::Database db(QStringLiteral("tst_boardcounts"));
    db.setSettings(t.settings());
    // The board's orders, as the refresh read them: 3 is not among them.
    const QList<qint64> board = {2, 1, 4};
    const QHash<qint64, workshop::OrderCounts> c = workshop::readBoardCounts(db, board);

    // Only the given orders that have problem items.
    QList<qint64> orders = c.keys();
    std::sort(orders.begin(), orders.end());
    QCOMPARE(orders, (QList<qint64>{1, 2}));

    const workshop::OrderCounts one = c.value(1);
    QCOMPARE(one.problems, 4);
    QCOMPARE(one.finished, 2);
    QCOMPARE(one.pending, 2);
    QCOMPARE(one.refused, 3);

    const workshop::OrderCounts two = c.value(2);
    QCOMPARE(two.problems, 2);
    QCOMPARE(two.finished, 0);
    QCOMPARE(two.pending, 0);
    QCOMPARE(two.refused, 1);

    // Approving a waiting request and finishing 13 shows at the next read.
    t.exec("update solicitacaoitens set status='A' where numped=1 and codproblema=13 and status='P'");
    t.exec("update problemaitens set status='F', dtfim='2026-12-10', hrfim='16:00:00' where codproblema=13");
    const workshop::OrderCounts again = workshop::readBoardCounts(db, board).value(1);
    QCOMPARE(again.finished, 3);
    QCOMPARE(again.pending, 1);
    QCOMPARE(again.refused, 3);

    // No orders, no counts.
    QVERIFY(workshop::readBoardCounts(db, {}).isEmpty());
}

// Which repairs are paused comes from the system log; an order shows
// "pausado" only when every repair under way on it is paused.
void TestBoardCounts::paused()
{
    TestDatabase t(QStringLiteral("tst_boardcounts_paused"));
    REQUIRE_DB(t);
    seed(t);
    const char* log = "insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) "
                      "values ('2026-12-10', ?, ?, ?, 7, 'ANA', ?)";
    const QString pause = QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA: X - MOTIVO: ALMOÇO");
    const QString resume = QStringLiteral("RETOMADO O CONSERTO DO PROBLEMA: X");
    t.exec(log, {"15:00:00", pause, 1, 13});
    t.exec(log, {"15:30:00", resume, 1, 13});
    t.exec(log, {"16:00:00", pause, 2, 21});
    t.exec(log, {"16:00:00", pause, 2, 22});
    // A pause of a repair since finished says nothing of the order.
    t.exec(log, {"10:00:00", pause, 1, 11});
    data::Database db(QStringLiteral("tst_boardcounts_paused"));
    db.setSettings(t.settings());

    QHash<qint64, workshop::OrderCounts> c = workshop::readBoardCounts(db, {1, 2});
    QCOMPARE(c.value(1).underRepair, 1);
    QCOMPARE(c.value(1).paused, 0);
    QCOMPARE(workshop::pausedText(c.value(1)), QString());
    QCOMPARE(c.value(2).underRepair, 2);
    QCOMPARE(c.value(2).paused, 2);
    QCOMPARE(workshop::pausedText(c.value(2)), QStringLiteral("pausado"));

    // 22 resumed: one repair of order 2 is worked on again.
    t.exec(log, {"16:10:00", resume, 2, 22});
    c = workshop::readBoardCounts(db, {1, 2});
    QCOMPARE(c.value(2).paused, 1);
    QCOMPARE(workshop::pausedText(c.value(2)), QString());
}

// The background refresh follows the log instead of scanning it again: at
// every step it must see what a fresh read of the whole log sees.
void TestBoardCounts::followedLog()
{
    TestDatabase t(QStringLiteral("tst_boardcounts_followed"));
    REQUIRE_DB(t);
    seed(t);
    const char* log = "insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) "
                      "values ('2026-12-10', ?, ?, ?, 7, 'ANA', ?)";
    const QString pause = QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA: X - MOTIVO: ALMOÇO");
    const QString resume = QStringLiteral("RETOMADO O CONSERTO DO PROBLEMA: X");
    // Other programs' rows between the terminal's.
    for (int i = 0; i < 50; ++i)
        t.exec(log, {"09:00:00", QStringLiteral("OUTRO PROGRAMA %1").arg(i), 1, QVariant()});
    // A hole in the keys, as a transaction that took 47 and has not yet
    // committed leaves it.
    t.exec("delete from log_sistema where codlog = 47");
    t.exec(log, {"15:00:00", pause, 1, 13});
    data::Database db(QStringLiteral("tst_boardcounts_followed"));
    db.setSettings(t.settings());
    workshop::RepairLogFollower follower;
    const QList<qint64> board = {1, 2};
    const auto pausedOf = [&](workshop::RepairLogFollower* f) {
        const auto c = workshop::readBoardCounts(db, board, f);
        return QList<int>{c.value(1).paused, c.value(2).paused};
    };

    struct Step
    {
        const char* what;
        std::function<void()> change;
        QList<int> paused; // orders 1 and 2
    };
    const QList<Step> steps = {
        {"first read", [] {}, {1, 0}},
        {"a resume written since", [&] { t.exec(log, {"15:30:00", resume, 1, 13}); }, {0, 0}},
        {"a pause of another order", [&] { t.exec(log, {"16:00:00", pause, 2, 21}); }, {0, 1}},
        // 14 comes under repair with a pause already in the log, written
        // before the follower first met it.
        {"an item met late",
         [&] {
             t.exec(log, {"08:30:00", pause, 1, 14});
             t.exec("update problemaitens set status='M', dtinicio='2026-12-10', hrinicio='08:00:00' "
                    "where codproblema=14");
         },
         {1, 1}},
        // That transaction commits, after the follower read past 47.
        {"a row committed late",
         [&] { t.exec("insert into log_sistema (codlog, data, hora, log, numped, codusur, usuario, codproblema) "
                      "values (47, '2026-12-10', '16:30:00', ?, 2, 7, 'ANA', 22)",
                      {pause}); },
         {1, 2}},
        {"resumed after it", [&] { t.exec(log, {"16:40:00", resume, 2, 22}); }, {1, 1}},
    };
    for (const Step& step : steps) {
        step.change();
        const QList<int> followed = pausedOf(&follower);
        const QList<int> fresh = pausedOf(nullptr);
        QVERIFY2(followed == fresh, step.what);
        QVERIFY2(fresh == step.paused, step.what);
    }
}

// The board's pause state, followed across refreshes, is what a fresh read
// gives whatever the log's keys do: a pause committed late while the office
// wrote past the follower's margin, a key reserved far above (a batch, or a
// cluster node's own counter), a pause with a key far below the newest (a
// node whose counter was behind), a log emptied by the office. With an
// index on the log's problem column it is exact at the next refresh;
// without one, the rows far from the keys read last wait for the follower's
// periodic whole read, and no longer.
void TestBoardCounts::followedWhateverTheKeysDo_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("indexed");
    for (const char* way : {"late commit past the margin", "a key reserved far above", "a key far below the newest",
                            "the log emptied"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, with the index").arg(QLatin1String(way))))
            << QString::fromLatin1(way) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, without").arg(QLatin1String(way))))
            << QString::fromLatin1(way) << false;
    }
}

void TestBoardCounts::followedWhateverTheKeysDo()
{
    QFETCH(QString, way);
    QFETCH(bool, indexed);
    TestDatabase t(QStringLiteral("tst_boardcounts_keys"));
    REQUIRE_DB(t);
    seed(t);
    if (indexed)
        t.exec("create index ix_log_problema on log_sistema (codproblema)");
    const QString pause = QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA: X - MOTIVO: ALMOÇO");
    const char* office = "insert into log_sistema (data, hora, log) values ('2026-12-10', '09:00:00', 'ESCRITORIO')";
    for (int i = 0; i < 100; ++i)
        t.exec(office);
    t.exec("insert into log_sistema (data, hora, log, numped, codproblema) values ('2026-12-10', '15:00:00', ?, 1, 13)",
           {pause});

    data::Database db(QStringLiteral("tst_boardcounts_keys"));
    db.setSettings(t.settings());
    workshop::RepairLogFollower follower;
    follower.setFullReadEvery(std::numeric_limits<qint64>::max());
    const QList<qint64> board = {1, 2};
    const auto pausedOf = [&](workshop::RepairLogFollower* f) {
        const auto c = workshop::readBoardCounts(db, board, f);
        return QList<int>{c.value(1).paused, c.value(2).paused};
    };
    QCOMPARE(pausedOf(&follower), (QList<int>{1, 0}));

    // Order 2's item 21 is paused by a row the follower's key range misses.
    data::Database late(QStringLiteral("tst_boardcounts_keys_late"));
    late.setSettings(t.settings());
    const QString insertPause = QStringLiteral(R"(insert into log_sistema (codlog, data, hora, log, numped, codproblema)
values (:codlog, '2026-12-10', '16:00:00', :log, 2, 21))");
    if (way.startsWith(u"late commit")) {
        data::Transaction tx(late);
        data::Statement(late, insertPause).bind(QStringLiteral("codlog"), QVariant()).bind(QStringLiteral("log"), pause).exec();
        for (int i = 0; i < workshop::RepairLogFollower::Overlap + 100; ++i)
            t.exec(office);
        QCOMPARE(pausedOf(&follower), (QList<int>{1, 0})); // read past it while it was not visible
        tx.commit();
    } else if (way.startsWith(u"a key reserved")) {
        data::Transaction tx(late);
        data::Statement(late, insertPause).bind(QStringLiteral("codlog"), QVariant()).bind(QStringLiteral("log"), pause).exec();
        t.exec("insert into log_sistema (codlog, data, hora, log) values (1000000, '2026-12-10', '09:00:00', 'LOTE')");
        QCOMPARE(pausedOf(&follower), (QList<int>{1, 0}));
        tx.commit();
    } else if (way.startsWith(u"a key far below")) {
        // A key left free below the newest, as another node's counter gives.
        t.exec("delete from log_sistema where codlog = 50");
        t.exec("insert into log_sistema (codlog, data, hora, log) values (1000000, '2026-12-10', '09:00:00', 'OUTRO NO')");
        QCOMPARE(pausedOf(&follower), (QList<int>{1, 0}));
        data::Statement(late, insertPause).bind(QStringLiteral("codlog"), 50).bind(QStringLiteral("log"), pause).exec();
    } else {
        t.exec("truncate table log_sistema");
        data::Statement(late, insertPause).bind(QStringLiteral("codlog"), QVariant()).bind(QStringLiteral("log"), pause).exec();
    }

    const QList<int> fresh = pausedOf(nullptr);
    QCOMPARE(fresh, way == u"the log emptied" ? (QList<int>{0, 1}) : (QList<int>{1, 1}));
    if (indexed || way == u"the log emptied") {
        QCOMPARE(pausedOf(&follower), fresh);
    } else {
        // Between whole reads it may lag; the next whole read ends that.
        follower.setFullReadEvery(0);
        QCOMPARE(pausedOf(&follower), fresh);
    }
    // Only what the board asks for is held.
    QVERIFY(follower.followed() <= 4);
}

// Repairs come onto the board and leave it all day: the follower holds the
// rows of those it is asked for now, not of every repair it ever met, and a
// repair asked for again after it left is read afresh.
void TestBoardCounts::followerForgetsWhatLeftTheBoard()
{
    TestDatabase t(QStringLiteral("tst_boardcounts_forgets"));
    REQUIRE_DB(t);
    // Without an index on the log's problem column, and no whole read due:
    // the follower goes on from what it holds.
    constexpr int kRepairs = 40;
    t.exec(QStringLiteral("insert into log_sistema (data, hora, log, numped, codproblema) "
                          "select '2026-12-10', '15:00:00', 'PAUSADO O CONSERTO DO PROBLEMA: X', 1, seq "
                          "from seq_1_to_%1").arg(kRepairs));
    data::Database db(QStringLiteral("tst_boardcounts_forgets"));
    db.setSettings(t.settings());
    workshop::RepairLogFollower follower;
    follower.setFullReadEvery(std::numeric_limits<qint64>::max());
    for (qint64 code = 1; code <= kRepairs; ++code) {
        const QList<qint64> now = {code, code % kRepairs + 1};
        const auto events = follower.events(db, now);
        QCOMPARE(follower.followed(), 2);
        QCOMPARE(events.size(), 2);
        for (qint64 c : now)
            QVERIFY(workshop::pausedByLog(events.value(c)));
    }
}

// An office-sized board: thousands of orders in the one statement.
void TestBoardCounts::manyOrders()
{
    TestDatabase t(QStringLiteral("tst_boardcounts_many"));
    REQUIRE_DB(t);
    seed(t);
    data::Database db(QStringLiteral("tst_boardcounts_many"));
    db.setSettings(t.settings());
    QList<qint64> board;
    for (qint64 n = 1; n <= 15000; ++n)
        board << n;
    const QHash<qint64, workshop::OrderCounts> c = workshop::readBoardCounts(db, board);
    QCOMPARE(c.size(), 5); // every order with problem items: 1, 2, 3, 5 and 6
    QCOMPARE(c.value(1).refused, 3);
    QCOMPARE(c.value(3).pending, 1);
    QCOMPARE(c.value(2).underRepair, 2);
}

// The numbers travel in lists of 999: the last of one list and the first
// of the next are counted like any other.
void TestBoardCounts::edgesOfTheLists()
{
    TestDatabase t(QStringLiteral("tst_boardcounts_edges"));
    REQUIRE_DB(t);
    t.exec("insert into problemaitens (codproblema, numped, status, dtfim) values "
           "(1, 1, 'M', NULL), (9991, 999, 'F', '2026-12-10'), (9992, 999, 'M', NULL), (10001, 1000, 'M', NULL), "
           "(19981, 1998, 'M', NULL), (19991, 1999, 'M', NULL), (20001, 2000, 'M', NULL)");
    data::Database db(QStringLiteral("tst_boardcounts_edges"));
    db.setSettings(t.settings());
    QList<qint64> board;
    for (qint64 n = 1; n <= 2000; ++n)
        board << n;
    const QHash<qint64, workshop::OrderCounts> c = workshop::readBoardCounts(db, board);
    QList<qint64> orders = c.keys();
    std::sort(orders.begin(), orders.end());
    QCOMPARE(orders, (QList<qint64>{1, 999, 1000, 1998, 1999, 2000}));
    QCOMPARE(c.value(999).problems, 2);
    QCOMPARE(c.value(999).finished, 1);
    QCOMPARE(c.value(1000).problems, 1);
}

void TestBoardCounts::texts_data()
{
    QTest::addColumn<workshop::OrderCounts>("counts");
    QTest::addColumn<QStringList>("expected"); // finished, pending, refused, paused
    QTest::newRow("nothing known") << workshop::OrderCounts{} << QStringList{"", "", "", ""};
    QTest::newRow("plural") << workshop::OrderCounts{3, 2, 2, 2}
                            << QStringList{"2/3 concluídos", "2 peças aguardando", "2 peças recusadas", ""};
    QTest::newRow("singular") << workshop::OrderCounts{1, 0, 1, 1}
                              << QStringList{"0/1 concluídos", "1 peça aguardando", "1 peça recusada", ""};
    QTest::newRow("every repair under way paused") << workshop::OrderCounts{3, 1, 0, 0, 2, 2}
                                                   << QStringList{"1/3 concluídos", "", "", "pausado"};
    QTest::newRow("one of two paused") << workshop::OrderCounts{3, 1, 0, 0, 2, 1}
                                       << QStringList{"1/3 concluídos", "", "", ""};
}

void TestBoardCounts::texts()
{
    QFETCH(workshop::OrderCounts, counts);
    QFETCH(QStringList, expected);
    QCOMPARE((QStringList{workshop::finishedText(counts), workshop::pendingText(counts),
                          workshop::refusedText(counts), workshop::pausedText(counts)}),
             expected);
}

// The counts only add to a board already read, for the refresh and for
// --print-board alike: refused by the server, they are left out and the
// caller is told why, on a connection still open; a link that keeps dropping
// at their statement fails the read, as the board's own would.
void TestBoardCounts::refusedLeftOutLostThrows_data()
{
    QTest::addColumn<bool>("lost");
    QTest::newRow("refused") << false;
    QTest::newRow("link drops") << true;
}

void TestBoardCounts::refusedLeftOutLostThrows()
{
    QFETCH(bool, lost);
    TestDatabase t(QStringLiteral("tst_boardcounts_rule"));
    REQUIRE_DB(t);
    seed(t);
    TcpProxy proxy(static_cast<quint16>(TestDatabase::serverSettings().port));
    // Hidden TLS, so that the proxy sees the statement.
    proxy.hideTls(true);
    data::ConnectionSettings settings = t.settings();
    settings.port = proxy.port();
    data::Database db(QStringLiteral("tst_boardcounts_rule"));
    db.setSettings(settings);
    QVERIFY(!workshop::readBoardCounts(db, {1, 2}).isEmpty());

    QStringList told;
    const auto refused = [&told](const data::DbError& e) { told << e.message(); };
    if (!lost) {
        t.exec("drop table solicitacaoitens");
        const auto counts = workshop::readBoardCountsUnlessRefused(db, {1, 2}, nullptr, refused);
        QVERIFY(!counts.has_value());
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("solicitacaoitens")), qPrintable(told.first()));
        QVERIFY(db.isOpen());
        return;
    }
    proxy.cutWhenClientSends("count(distinct problemaitens.codproblema) problemas", false, 10);
    try {
        workshop::readBoardCountsUnlessRefused(db, {1, 2}, nullptr, refused);
        QFAIL("counts read over a link that drops");
    } catch (const data::DbError& e) {
        QVERIFY2(e.connectionLost(), qPrintable(e.message()));
    }
    QVERIFY(proxy.statementCuts() > 0);
    QVERIFY(told.isEmpty());
}

QTEST_GUILESS_MAIN(TestBoardCounts)
#include "tst_boardcounts.moc"
