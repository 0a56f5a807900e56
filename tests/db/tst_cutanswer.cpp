// A link that drops part way through a big answer, through a proxy that
// closes the connection a few hundred kilobytes into what the server sends:
// every read reports a lost connection and leaves the connection closed, so
// that the next use opens it again; never an empty result.
#include "TcpProxy.h"
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "data/rows/Dataset.h"
#include "data/connection/DbError.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardLoader.h"
#include "workshop/board/BoardQueries.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Half of them on the board (a technician), half waiting; each row carries
// a few hundred bytes of notes, so the board's answer runs to megabytes.
constexpr int kOrders = 4000;
constexpr qint64 kCutAfter = 300 * 1024;

} // namespace

class TestCutAnswer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<TcpProxy> m_proxy;
    int m_conn = 0;

    data::ConnectionSettings proxied() const
    {
        data::ConnectionSettings s = m_tdb->settings();
        s.port = m_proxy->port();
        return s;
    }

private slots:
    void initTestCase()
    {
        m_tdb = std::make_unique<TestDatabase>(QStringLiteral("vt_cutanswer"));
        REQUIRE_DB(*m_tdb);
        TestDatabase& t = *m_tdb;
        t.exec("insert into cadmoeda values (1, 'REAL')");
        t.exec("insert into cadempresa values (1, NULL, 'OFICINA')");
        t.exec("insert into cadfunc values (5, 'Carlos', 1)");
        t.exec("insert into cadcliente (codcli, cliente, obs) values (1, 'João', 'cliente antigo')");
        t.exec(QStringLiteral("insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, "
                              "placa, codfuncTecnico, codmoeda, obsinterna) "
                              "select seq, 1, 'S', 'I', 'I', 'N', '2026-12-01', concat('PLC', seq), if(seq % 2, 5, 0), 1, "
                              "repeat('observação interna ', 20) from seq_1_to_%1")
                   .arg(kOrders));
        m_proxy = std::make_unique<TcpProxy>(static_cast<quint16>(TestDatabase::serverSettings().port));
    }

    void cleanupTestCase()
    {
        m_proxy.reset();
        m_tdb.reset();
    }

    void cleanup()
    {
        if (m_proxy)
            m_proxy->cutAnswersAfter(-1);
    }

    // The same read through a statement and through a dataset (the screens'
    // lists): a lost connection each time the answer is cut, and the whole
    // answer once the link holds.
    void readReportsLostConnection_data()
    {
        QTest::addColumn<bool>("dataset");
        QTest::newRow("statement") << false;
        QTest::newRow("dataset") << true;
    }

    void readReportsLostConnection()
    {
        QFETCH(bool, dataset);
        data::Database db(QStringLiteral("tst_cutanswer_%1").arg(++m_conn));
        db.setSettings(proxied());
        QVERIFY(db.open());
        QSignalSpy lostSignal(&db, &data::Database::connectionLost);
        auto readBoard = [&]() -> int {
            if (dataset) {
                data::Dataset ds(db);
                ds.setSql(workshop::boardAndWaitingSql());
                ds.setParam(QStringLiteral("placa"), QStringLiteral("%"));
                ds.open();
                return ds.recordCount();
            }
            data::Statement st = workshop::boardAndWaitingStatement(db, false, QString());
            st.exec();
            int n = 0;
            while (st.next())
                ++n;
            return n;
        };

        const int cutsBefore = m_proxy->cuts();
        m_proxy->cutAnswersAfter(kCutAfter);
        bool lost = false;
        int rows = -1;
        try {
            rows = readBoard();
        } catch (const data::DbError& e) {
            lost = e.connectionLost();
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY2(m_proxy->cuts() > cutsBefore, "the answer was never cut: the fixture is too small");
        QVERIFY2(lost, qPrintable(QStringLiteral("read %1 rows from a cut answer").arg(rows)));
        QVERIFY(!db.isOpen());
        QVERIFY(lostSignal.count() >= 1);

        // The next use opens the connection again and reads everything.
        m_proxy->cutAnswersAfter(-1);
        QCOMPARE(readBoard(), kOrders);
    }

    // An answer cut once is read again on a fresh connection: reads may be
    // run twice, and the person sees the whole board.
    void readCutOnceIsReadAgain()
    {
        data::Database db(QStringLiteral("tst_cutanswer_%1").arg(++m_conn));
        db.setSettings(proxied());
        QVERIFY(db.open());
        const int cutsBefore = m_proxy->cuts();
        m_proxy->cutAnswersAfter(kCutAfter, 1);
        data::Statement st = workshop::boardAndWaitingStatement(db, false, QString());
        st.exec();
        QCOMPARE(m_proxy->cuts(), cutsBefore + 1);
        const workshop::BoardSplit lists = workshop::readBoardAndWaiting(st);
        QCOMPARE(static_cast<int>(lists.board.size()), kOrders / 2);
        QCOMPARE(static_cast<int>(lists.waiting.size()), kOrders / 2);
    }

    // The background refresh: a failure for lost connection (the window's
    // stale-data mode), never a board read as empty or as missing fields.
    void boardRefreshReportsLostConnection()
    {
        workshop::BoardLoader loader(proxied());
        QList<std::pair<QString, bool>> failed;
        QList<workshop::BoardSnapshot> refreshed;
        connect(&loader, &workshop::BoardLoader::refreshFailed, this,
                [&](const QString& message, bool lost) { failed.append({message, lost}); });
        connect(&loader, &workshop::BoardLoader::refreshed, this,
                [&](const workshop::BoardSnapshot& s) { refreshed.append(s); });
        const int cutsBefore = m_proxy->cuts();
        m_proxy->cutAnswersAfter(kCutAfter);
        QVERIFY(loader.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() + refreshed.size() > 0, 60000);
        QVERIFY(m_proxy->cuts() > cutsBefore);
        QCOMPARE(refreshed.size(), 0);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).second, qPrintable(failed.at(0).first));

        m_proxy->cutAnswersAfter(-1);
        QVERIFY(loader.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.size() == 1, 60000);
        const workshop::BoardSnapshot& snap = refreshed.at(0);
        QCOMPARE(static_cast<int>(snap.lists.board.size()), kOrders / 2);
        QCOMPARE(static_cast<int>(snap.lists.waiting.size()), kOrders / 2);
    }
};

QTEST_GUILESS_MAIN(TestCutAnswer)
#include "tst_cutanswer.moc"
