// The product search against the real server: its filters, the typed text
// found literally, chunked delivery, stale searches, and a search closed
// while the server keeps it waiting.
#include "TcpProxy.h"
#include "TestDatabase.h"
#include "workshop/parts/ProductSearch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

class tst_ProductSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void filters_data();
    void filters();
    void allRowsArriveInOrderAcrossChunks();
    void staleSearchIsDropped();
    void staleSearchIsStoppedAtTheServer();
    void interruptedNewestSearchIsRunAgain();
    void closingStopsTheSearchAtTheServer();
    void closingNeverWaitsForASilentServer();

private:
    bool waitForBlockedSearch(qint64 afterQueryId = -1);
    int searchesAtServer(const QString& typed);
    int searchConnections();
    static int searchThreads();
    QList<int> run(workshop::ProductSearch& s, const QString& typed, int type, bool stock);

    std::unique_ptr<TestDatabase> m_tdb;
};

void tst_ProductSearch::initTestCase()
{
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_productsearch"));
    REQUIRE_DB(*m_tdb);
    m_tdb->exec(QStringLiteral(
        "insert into cadprod (codprod, descricao, ean13, referencia, codfabricante, revenda, excluido, qtestoque) values "
        "(1, 'FILTRO DE OLEO', '7891000000011', 'R-100', 'FB-1', 'S', 'N', 5),"
        "(2, 'FILTRO DE AR', '7891000000028', 'R-200', 'FB-2', 'S', 'N', 0),"
        "(3, 'TROCA DE OLEO', NULL, NULL, NULL, 'N', 'N', 0),"
        "(4, 'FILTRO RETIRADO', '7891000000035', 'R-300', 'FB-3', 'S', 'S', 9),"
        "(5, 'ALGODAO 100% PURO', NULL, NULL, NULL, 'S', 'N', 1),"
        "(6, 'ALGODAO 1000 PURO', NULL, NULL, NULL, 'S', 'N', 1),"
        "(7, 'JUNTA_A', NULL, NULL, NULL, 'S', 'N', -1),"
        "(8, 'JUNTAXA', NULL, NULL, NULL, 'S', 'N', 2),"
        "(9, 'TUBO C:\\\\X', NULL, NULL, NULL, 'S', 'N', 2),"
        "(10, 'TUBO C:X', NULL, NULL, NULL, 'S', 'N', 2),"
        "(11, 'CHAVE D''AGUA', NULL, NULL, NULL, 'S', 'N', 2),"
        "(12, 'PARAFUSO', '5550001112223', 'XR-77', 'BOSCH-9', 'S', 'N', 3),"
        "(13, 'ARRUELA', NULL, NULL, NULL, NULL, 'N', 3)"));
    QCOMPARE(m_tdb->scalar(QStringLiteral("select descricao from cadprod where codprod=9")).toString(),
             QStringLiteral("TUBO C:\\X"));
}

void tst_ProductSearch::cleanupTestCase()
{
    m_tdb.reset();
}

QList<int> tst_ProductSearch::run(workshop::ProductSearch& s, const QString& typed, int type, bool stock)
{
    QSignalSpy finished(&s, &workshop::ProductSearch::searchFinished);
    QSignalSpy failed(&s, &workshop::ProductSearch::searchFailed);
    s.start(typed, type, stock);
    if (!finished.wait(10000))
        qWarning("search did not finish");
    if (!failed.isEmpty())
        qWarning("search failed: %s", qPrintable(failed.first().first().toString()));
    QList<int> codes;
    for (int r = 0; r < s.model()->rowCount(); ++r)
        codes << s.model()->hit(r).codprod.toInt();
    return codes;
}

void tst_ProductSearch::filters_data()
{
    using namespace workshop;
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("stock");
    QTest::addColumn<QList<int>>("codes"); // in description order

    QTest::newRow("everything, excluded left out") << "" << int(TypeTodos) << false
                                                    << QList<int>{5, 6, 13, 11, 2, 1, 8, 7, 12, 3, 10, 9};
    QTest::newRow("description") << "FILTRO" << int(TypeTodos) << false << QList<int>{2, 1};
    QTest::newRow("anywhere in the description") << "OLEO" << int(TypeTodos) << false << QList<int>{1, 3};
    QTest::newRow("barcode") << "0000028" << int(TypeTodos) << false << QList<int>{2};
    QTest::newRow("reference") << "XR-7" << int(TypeTodos) << false << QList<int>{12};
    QTest::newRow("maker's code") << "BOSCH" << int(TypeTodos) << false << QList<int>{12};
    QTest::newRow("excluded never shown, even by code") << "R-300" << int(TypeTodos) << false << QList<int>{};
    QTest::newRow("products only") << "OLEO" << int(TypeProdutos) << false << QList<int>{1};
    QTest::newRow("services only") << "OLEO" << int(TypeServicos) << false << QList<int>{3};
    QTest::newRow("no type chosen") << "OLEO" << int(TypeNone) << false << QList<int>{1, 3};
    QTest::newRow("resale mark unset is neither product nor service") << "ARRUELA" << int(TypeProdutos) << false
                                                                     << QList<int>{};
    QTest::newRow("in stock only") << "FILTRO" << int(TypeTodos) << true << QList<int>{1};
    QTest::newRow("negative stock is not in stock") << "JUNTA" << int(TypeTodos) << true << QList<int>{8};
    QTest::newRow("percent typed literally") << "100%" << int(TypeTodos) << false << QList<int>{5};
    QTest::newRow("underscore typed literally") << "JUNTA_" << int(TypeTodos) << false << QList<int>{7};
    QTest::newRow("backslash typed literally") << "C:\\X" << int(TypeTodos) << false << QList<int>{9};
    QTest::newRow("quote is a character") << "D'AGUA" << int(TypeTodos) << false << QList<int>{11};
    QTest::newRow("nothing matches") << "ZZQX" << int(TypeTodos) << false << QList<int>{};
}

void tst_ProductSearch::filters()
{
    QFETCH(QString, typed);
    QFETCH(int, type);
    QFETCH(bool, stock);
    QFETCH(QList<int>, codes);
    workshop::ProductSearch s(m_tdb->settings());
    QCOMPARE(run(s, typed, type, stock), codes);
    QVERIFY(s.hasResult());
}

void tst_ProductSearch::allRowsArriveInOrderAcrossChunks()
{
    const int n = workshop::ProductSearch::FirstChunk + workshop::ProductSearch::LaterChunk + 57;
    m_tdb->exec(QStringLiteral("insert into cadprod (codprod, descricao, revenda, excluido, qtestoque) "
                               "select 1000 + seq, concat('LOTE ', lpad(%1 - seq, 5, '0')), 'S', 'N', 1 "
                               "from seq_1_to_%1").arg(n));
    workshop::ProductSearch s(m_tdb->settings());
    QSignalSpy inserted(s.model(), &QAbstractItemModel::rowsInserted);
    const QList<int> codes = run(s, QStringLiteral("LOTE"), workshop::TypeTodos, false);
    m_tdb->exec(QStringLiteral("delete from cadprod where codprod > 1000"));
    QCOMPARE(codes.size(), n);
    QVERIFY(inserted.size() >= 2); // the later rows were appended, not held back
    for (int i = 0; i < n; ++i)
        QCOMPARE(codes.at(i), 1000 + n - i);
}

void tst_ProductSearch::staleSearchIsDropped()
{
    workshop::ProductSearch s(m_tdb->settings());
    QSignalSpy finished(&s, &workshop::ProductSearch::searchFinished);
    QSignalSpy first(&s, &workshop::ProductSearch::firstRowsShown);
    // Typed quickly: only the last text counts.
    s.start(QString(), workshop::TypeTodos, false);
    s.start(QStringLiteral("F"), workshop::TypeTodos, false);
    s.start(QStringLiteral("FI"), workshop::TypeTodos, false);
    s.start(QStringLiteral("TROCA"), workshop::TypeTodos, false);
    // The searches run one after the other on one thread and hand over in
    // order: once the newest one's rows (only TROCA finds 3) are in, all a
    // stale search handed over came before them.
    QTRY_VERIFY_WITH_TIMEOUT(s.model()->rowCount() == 1 && s.model()->hit(0).codprod.toInt() == 3, 10000);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(first.size(), 1);
    QCOMPARE(s.model()->rowCount(), 1);
    QCOMPARE(s.model()->hit(0).codprod.toInt(), 3);
}

// True once a search of cadprod waits at the server for the table lock the
// test holds (a statement the server numbered above `afterQueryId`).
bool tst_ProductSearch::waitForBlockedSearch(qint64 afterQueryId)
{
    for (int i = 0; i < 500; ++i) {
        if (m_tdb->scalar(QStringLiteral("select count(*) from information_schema.processlist where db = database() "
                                         "and info like 'select * from cadprod%' and state like 'Waiting%' "
                                         "and query_id > ?"),
                          {afterQueryId})
                .toInt() > 0)
            return true;
        QTest::qWait(10);
    }
    return false;
}

// Statements of this test's database, on other connections than the test's
// own, that search for `typed`: other test programs running at the same time
// use other databases.
int tst_ProductSearch::searchesAtServer(const QString& typed)
{
    return m_tdb
        ->scalar(QStringLiteral("select count(*) from information_schema.processlist where db = database() "
                                "and id <> connection_id() and info like 'select * from cadprod%' "
                                "and info like concat('%', ?, '%')"),
                 {typed})
        .toInt();
}

// Connections to this test's database other than the test's own: the
// search's and its killer's.
int tst_ProductSearch::searchConnections()
{
    return m_tdb
        ->scalar(QStringLiteral("select count(*) from information_schema.processlist where db = database() "
                                "and id <> connection_id()"))
        .toInt();
}

// Threads of this program that run searches or stop them (the system knows
// them by name).
int tst_ProductSearch::searchThreads()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("product-search"))
            ++n;
    }
    return n;
}

void tst_ProductSearch::staleSearchIsStoppedAtTheServer()
{
    workshop::ProductSearch s(m_tdb->settings());
    QSignalSpy finished(&s, &workshop::ProductSearch::searchFinished);
    // The first search is held at the server by a table lock; the next
    // keystroke must not wait for it.
    m_tdb->exec(QStringLiteral("lock tables cadprod write"));
    s.start(QStringLiteral("FILTRO"), workshop::TypeTodos, false);
    const bool blocked = waitForBlockedSearch();
    s.start(QStringLiteral("TROCA"), workshop::TypeTodos, false);
    // The stale one is gone from the server while the table is still locked;
    // the new one waits in its place.
    QTRY_VERIFY(searchesAtServer(QStringLiteral("FILTRO")) == 0 && searchesAtServer(QStringLiteral("TROCA")) == 1);
    m_tdb->exec(QStringLiteral("unlock tables"));
    QVERIFY(blocked);
    // As above: once the newest search's rows are in, nothing older can come.
    QTRY_VERIFY_WITH_TIMEOUT(s.model()->rowCount() == 1 && s.model()->hit(0).codprod.toInt() == 3, 10000);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(s.model()->rowCount(), 1);
    QCOMPARE(s.model()->hit(0).codprod.toInt(), 3);
}

void tst_ProductSearch::interruptedNewestSearchIsRunAgain()
{
    // A stop meant for a stale search can land on the newest one; it is then
    // run again, not reported.
    workshop::ProductSearch s(m_tdb->settings());
    QSignalSpy finished(&s, &workshop::ProductSearch::searchFinished);
    QSignalSpy failed(&s, &workshop::ProductSearch::searchFailed);
    m_tdb->exec(QStringLiteral("lock tables cadprod write"));
    s.start(QStringLiteral("FILTRO"), workshop::TypeTodos, false);
    const bool blocked = waitForBlockedSearch();
    const QVariantList running = m_tdb->rows(QStringLiteral("select id, query_id from information_schema.processlist "
                                                            "where db = database() and info like 'select * from cadprod%'"))
                                     .value(0);
    m_tdb->exec(QStringLiteral("kill query ?"), {running.value(0)});
    // Run again: a later statement of the search's, waiting in its place.
    const bool blockedAgain = waitForBlockedSearch(running.value(1).toLongLong());
    m_tdb->exec(QStringLiteral("unlock tables"));
    QVERIFY(blocked);
    QVERIFY(blockedAgain);
    QVERIFY(finished.wait(10000));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(s.model()->rowCount(), 2);
}

void tst_ProductSearch::closingStopsTheSearchAtTheServer()
{
    // The screen closes while its search waits at the server: the search
    // is stopped there, without waiting for the table to be free.
    QTRY_COMPARE(searchThreads(), 0); // those of the tests before
    auto s = std::make_unique<workshop::ProductSearch>(m_tdb->settings());
    QSignalSpy finished(s.get(), &workshop::ProductSearch::searchFinished);
    m_tdb->exec(QStringLiteral("lock tables cadprod write"));
    s->start(QStringLiteral("FILTRO"), workshop::TypeTodos, false);
    const bool blocked = waitForBlockedSearch();
    s.reset();
    QTRY_COMPARE(searchesAtServer(QStringLiteral("FILTRO")), 0);
    // Its threads end and its connections are closed, the table still
    // locked. Threads first: until the stopping thread has ended it may
    // still open its connection, so a count of none before then proves
    // nothing.
    QTRY_COMPARE(searchThreads(), 0);
    QTRY_COMPARE(searchConnections(), 0);
    m_tdb->exec(QStringLiteral("unlock tables"));
    QVERIFY(blocked);
    QCOMPARE(finished.size(), 0);
}

void tst_ProductSearch::closingNeverWaitsForASilentServer()
{
    // The search waits at the server, and then the server stops answering
    // altogether (nothing passes the proxy either way, so the stop on close
    // cannot reach it either). Closing returns within its bound all the
    // same, while the statement still waits at the server; when the server
    // speaks again, everything ends by itself.
    QTRY_COMPARE(searchThreads(), 0);
    TcpProxy proxy(static_cast<quint16>(TestDatabase::serverSettings().port));
    data::ConnectionSettings settings = m_tdb->settings();
    settings.port = proxy.port();
    auto s = std::make_unique<workshop::ProductSearch>(settings);
    m_tdb->exec(QStringLiteral("lock tables cadprod write"));
    s->start(QStringLiteral("FILTRO"), workshop::TypeTodos, false);
    const bool blocked = waitForBlockedSearch();
    proxy.setSilent(true);

    QElapsedTimer clock;
    clock.start();
    s.reset();
    const qint64 took = clock.elapsed();
    const int stillAtServer = searchesAtServer(QStringLiteral("FILTRO"));

    proxy.setSilent(false);
    m_tdb->exec(QStringLiteral("unlock tables"));
    QVERIFY(blocked);
    QVERIFY2(took < data::BackgroundQuery::StopWaitMs + 250, qPrintable(QString::number(took)));
    QCOMPARE(stillAtServer, 1);
    // Whatever the statement still returns goes nowhere; the threads end
    // and the connections close. The stop's own connection may complete
    // only now that the server answers, so the count is taken once the
    // threads are gone.
    QTRY_COMPARE_WITH_TIMEOUT(searchThreads(), 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(searchConnections(), 0, 20000);
}

QTEST_MAIN(tst_ProductSearch)
#include "tst_productsearch.moc"
