// The board and the wall display follow what other terminals and the office
// do: each change reaches the panels through the change probe well before
// the minute refresh (set far off here), a quiet period sends nothing but
// the probe (the server's general log says so), and a burst of office
// updates gives at most two refreshes.
#include "BoardUnderTest.h"
#include "BoardWait.h"
#include "Fixtures.h"
#include "TcpProxy.h"
#include "TestDatabase.h"

#include "app/MainWindow.h"
#include "app/WallWindow.h"
#include "data/connection/Database.h"
#include "widgets/BoardGrid.h"
#include "workshop/board/BoardActions.h"
#include "workshop/board/BoardProbe.h"
#include "workshop/repair/Repair.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Every change must be on the board within this long of its commit.
constexpr int kShownWithinMs = 3000;

} // namespace

class TestLiveBoard : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TcpProxy> m_proxy;

    // Order 700 on the board: problem item 1 under repair, item 2 not
    // started with a parts request waiting for the office. Order 701 in the
    // waiting list.
    void seed()
    {
        TestDatabase& t = *m_db;
        t.exec(u"insert into cadmoeda values (1, 'REAL')"_s);
        t.exec(u"insert into cadempresa values (1, NULL, 'OFICINA')"_s);
        t.exec(u"insert into cadfunc values (5, 'CARLOS', 1)"_s);
        t.exec(u"insert into cadcliente (codcli, cliente) values (1, 'ANA')"_s);
        const QString order = u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, "
                              "dtprevisao, HrPrevEntrega, placa, codfuncTecnico, codmoeda, chamarcliente) "
                              "values (?, 1, 'S', 'I', 'A', 'N', ?, current_date, '17:00:00', ?, ?, 1, 0)"_s;
        t.exec(order, {700, u"2026-12-01"_s, u"AAA1A11"_s, 5});
        t.exec(order, {701, u"2026-12-02"_s, u"BBB2B22"_s, 0});
        t.exec(u"insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario, dtinicio, "
               "hrinicio, codbox) values (1, 700, 'RODA', 'M', 7, 'ANA', current_date, '08:00:00', 3), "
               "(2, 700, 'FREIO', 'A', NULL, NULL, NULL, NULL, NULL)"_s);
        t.exec(u"insert into solicitacaoitens (dtsolicitacao, hrsolicitacao, codusur, usuario, codprod, qt, status, "
               "numped, codproblema) values (current_date, '08:30:00', 7, 'ANA', 10, 1, 'P', 700, 2)"_s);
    }

    // Connection settings of the board: the test server, with its host.
    data::ConnectionSettings boardSettings() const { return m_db->settings(); }

private slots:
    void initTestCase()
    {
        TestDatabase::writeSysTxtBesideExecutable();
        m_proxy = std::make_unique<TcpProxy>(static_cast<quint16>(TestDatabase::serverSettings().port));
    }

    void cleanupTestCase() { m_proxy.reset(); }

    void init()
    {
        m_db = std::make_unique<TestDatabase>(u"vt_liveboard"_s);
        REQUIRE_DB(*m_db);
        seed();
    }

    void cleanup()
    {
        if (m_db && m_db->ok())
            m_db->exec(u"set global general_log = 0"_s);
        m_db.reset();
    }

    void changesShownWithinSeconds_data()
    {
        QTest::addColumn<bool>("wall");
        QTest::newRow("terminal") << false;
        QTest::newRow("wall display") << true;
    }

    // A second terminal takes an order over, pauses and finishes a repair;
    // the office adds an order and approves a parts request. The minute
    // refresh is an hour away: only the probe can bring them.
    void changesShownWithinSeconds()
    {
        QFETCH(bool, wall);
        ScopedVariable minute("VANTOREL_REFRESH_SECONDS", "3600");
        BoardUnderTest board(wall, boardSettings());
        QCOMPARE(board.probeTimer().interval(), 2000);
        QVERIFY(board.start());
        QVERIFY2(board.panel(700).contains(u"0/2 concluídos"_s), qPrintable(board.panel(700)));
        QVERIFY2(board.panel(700).contains(u"1 peça aguardando"_s), qPrintable(board.panel(700)));
        QVERIFY(board.panel(701).isNull());

        data::Database second(u"segundo_terminal"_s);
        second.setSettings(m_db->settings());
        const workshop::UserContext mechanic = testUser(u"5"_s);

        struct Step
        {
            const char* what;
            std::function<void()> act;
            std::function<bool()> shown;
        };
        const std::vector<Step> steps{
            {"take-over on another terminal", [&] { workshop::takeOverFromBoard(second, mechanic, workshop::OrderNumber(701)); },
             [&] { return !board.panel(701).isNull(); }},
            {"pause on another terminal",
             [&] {
                 QCOMPARE(workshop::Repair(second, repairTarget(1, 700), mechanic).pause(u"ALMOÇO"_s),
                          workshop::Transition::Done);
             },
             [&] { return board.panel(700).contains(u"pausado"_s); }},
            {"finish on another terminal",
             [&] {
                 QCOMPARE(workshop::Repair(second, repairTarget(1, 700), mechanic).finish().transition,
                          workshop::Transition::Done);
             },
             [&] { return board.panel(700).contains(u"1/2 concluídos"_s); }},
            {"new order inserted by the office",
             [&] {
                 m_db->exec(u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, "
                            "dtprevisao, HrPrevEntrega, placa, codfuncTecnico, codmoeda, chamarcliente) values "
                            "(702, 1, 'S', 'I', 'A', 'N', '2026-12-03', current_date, '18:00:00', 'CCC3C33', 5, 1, 0)"_s);
             },
             [&] { return board.panel(702).contains(u"CCC3C33"_s); }},
            {"parts request approved by the office",
             [&] {
                 m_db->exec(u"update solicitacaoitens set status = 'A', codusurApv = 1, usuarioApv = 'OFICINA', "
                            "dtApv = current_date, hrApv = current_time where numped = 700 and codproblema = 2"_s);
             },
             [&] { return !board.panel(700).isNull() && !board.panel(700).contains(u"aguardando"_s); }},
        };
        const int minuteRefreshes = board.minuteTimer().interval();
        QCOMPARE(minuteRefreshes, 3600 * 1000);
        for (const Step& step : steps) {
            step.act();
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY2_WITH_TIMEOUT(step.shown(), step.what, kShownWithinMs);
        }
        QVERIFY(board.loader()->probesThatRefreshed() >= int(steps.size()));
    }

    void quietMinuteSendsOnlyTheProbe_data() { changesShownWithinSeconds_data(); }

    // Nothing changes: through two periods of a shortened minute refresh,
    // the board's connection sends the probe and nothing else.
    void quietMinuteSendsOnlyTheProbe()
    {
        QFETCH(bool, wall);
        ScopedVariable minute("VANTOREL_REFRESH_SECONDS", "3");
        ScopedVariable probe("VANTOREL_PROBE_SECONDS", "1");
        BoardUnderTest board(wall, boardSettings());
        QCOMPARE(board.minuteTimer().interval(), 3000);
        QVERIFY(board.start());
        QSignalSpy settled(board.loader(), &workshop::BoardLoader::probed);
        // A probe found nothing to read: the session's set-up, and the one
        // more read of a board read in the second of the fixture's last
        // change, are behind.
        // The rows shown come from a settled mark: a read within the second of
        // a change is read once more when that second is over.
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty() && !settled.last().at(0).toBool() && board.loader()->isSettled(),
                                 10000);
        const qint64 thread = board.loader()->refreshConnectionId();
        QVERIFY(thread > 0);
        m_db->exec(u"set global log_output = 'TABLE'"_s);
        m_db->exec(u"set global general_log = 1"_s);
        const QDateTime since = m_db->scalar(u"select now(6)"_s).toDateTime();
        const int refreshes = board.loader()->completedRefreshes();
        const int probes = board.loader()->completedProbes();
        QSignalSpy minutes(&board.minuteTimer(), &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(minutes.size() >= 2, 20000);
        m_db->exec(u"set global general_log = 0"_s);

        QCOMPARE(board.loader()->completedRefreshes(), refreshes);
        QVERIFY(board.loader()->completedProbes() >= probes + 2);
        const QList<QVariantList> sent
            = m_db->rows(u"select command_type, convert(argument using utf8mb4) from mysql.general_log "
                         "where thread_id = ? and event_time >= ?"_s,
                         {thread, since});
        QVERIFY(sent.size() >= 2);
        for (const QVariantList& s : sent) {
            QCOMPARE(s.at(0).toString(), u"Query"_s);
            QCOMPARE(s.at(1).toString(), workshop::boardMarkSql());
        }
    }

    void failedProbeIsAFailedRefresh_data() { changesShownWithinSeconds_data(); }

    // The server goes away between two refreshes: the probe finds out, and
    // the board does what a failed refresh does (banner, rows kept); no
    // probe is sent until the retry's refresh works again, and then the
    // probe brings changes as before.
    void failedProbeIsAFailedRefresh()
    {
        QFETCH(bool, wall);
        ScopedVariable minute("VANTOREL_REFRESH_SECONDS", "3600");
        data::ConnectionSettings s = boardSettings();
        s.port = m_proxy->port();
        m_proxy->setDown(false);
        BoardUnderTest board(wall, s);
        QVERIFY(board.start());
        QVERIFY(!board.panel(700).isNull());

        m_proxy->setDown(true);
        QTRY_VERIFY_WITH_TIMEOUT(board.stale(), kShownWithinMs);
        QVERIFY2(board.bannerText().startsWith(u"SEM CONEXÃO COM O SERVIDOR"_s), qPrintable(board.bannerText()));
        QVERIFY(!board.panel(700).isNull());
        const int probes = board.loader()->completedProbes();
        const int refreshes = board.loader()->completedRefreshes();
        QTRY_VERIFY_WITH_TIMEOUT(board.loader()->completedRefreshes() > refreshes, 20000); // the retry's
        QVERIFY(board.stale());
        QCOMPARE(board.loader()->completedProbes(), probes);

        m_proxy->setDown(false);
        QTRY_VERIFY_WITH_TIMEOUT(!board.stale(), 20000);
        m_db->exec(u"update pedido set placa = 'VOLTOU1' where numped = 700"_s);
        QTRY_VERIFY_WITH_TIMEOUT(board.panel(700).contains(u"VOLTOU1"_s), kShownWithinMs);
        QVERIFY(board.loader()->completedProbes() > probes);
    }

    void burstGivesAtMostTwoRefreshes_data() { changesShownWithinSeconds_data(); }

    // The office updates an order a hundred times in a row: the board shows
    // the last value, after one refresh or two, not a hundred.
    void burstGivesAtMostTwoRefreshes()
    {
        QFETCH(bool, wall);
        ScopedVariable minute("VANTOREL_REFRESH_SECONDS", "3600");
        BoardUnderTest board(wall, boardSettings());
        QVERIFY(board.start());
        const int before = board.loader()->completedRefreshes();
        for (int i = 0; i < 100; ++i)
            m_db->exec(u"update pedido set placa = ? where numped = 700"_s, {u"RAJ%1"_s.arg(i, 4, 10, QLatin1Char('0'))});
        QTRY_VERIFY2_WITH_TIMEOUT(board.panel(700).contains(u"RAJ0099"_s), qPrintable(board.panel(700)),
                                  kShownWithinMs);
        // Settled: two more probes found nothing to read.
        const int probes = board.loader()->completedProbes();
        QSignalSpy probed(board.loader(), &workshop::BoardLoader::probed);
        QTRY_VERIFY_WITH_TIMEOUT(probed.size() >= 2 && !probed.last().at(0).toBool()
                                     && !probed.at(probed.size() - 2).at(0).toBool(),
                                 20000);
        QVERIFY(board.loader()->completedProbes() > probes);
        const int refreshes = board.loader()->completedRefreshes() - before;
        QVERIFY2(refreshes >= 1 && refreshes <= 2, qPrintable(QString::number(refreshes)));
    }
};

QTEST_MAIN(TestLiveBoard)
#include "tst_liveboard.moc"
