// The one way the terminal reads in the background: the newest request wins,
// a stale statement is stopped at the server, nothing reaches a receiver that
// is gone, and stopping keeps to its bound whatever the server does.
#include "TcpProxy.h"
#include "TestDatabase.h"

#include "data/background/BackgroundQuery.h"
#include "data/background/BackgroundThread.h"
#include "data/connection/DbError.h"
#include "data/rows/RowReader.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardLoader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// What the jobs did, as seen on the query's thread.
struct Journal
{
    QMutex lock;
    QStringList began;
    QHash<QString, QString> errors; // tag -> native code
    QStringList ended;               // past its hand-over (made or dropped), or failed
    std::atomic<int> delivered{0};   // deliveries that ran on the receiver's thread

    void note(QStringList Journal::*list, const QString& tag)
    {
        QMutexLocker l(&lock);
        (this->*list) << tag;
    }
    bool hasEnded(const QString& tag)
    {
        QMutexLocker l(&lock);
        return ended.contains(tag);
    }
    QString error(const QString& tag)
    {
        QMutexLocker l(&lock);
        return errors.value(tag);
    }
};

class Receiver : public QObject
{
public:
    QStringList got;
};

// Reads its tag back through cadmoeda (held by the test's table lock when
// it wants the statement to wait at the server) and hands it to `receiver`.
data::BackgroundQuery::Job tagJob(const QString& tag, Receiver* receiver, std::shared_ptr<Journal> journal)
{
    return [tag, receiver, journal](data::BackgroundQuery::Run& run) {
        journal->note(&Journal::began, tag);
        try {
            data::Statement st(run.db(), QStringLiteral("select :tag, count(*) from cadmoeda"));
            st.bind(QStringLiteral("tag"), tag);
            run.exec(st);
            QStringList fields;
            data::Rows rows;
            data::RowReader::readAll(st, fields, rows);
            const QString value = rows.at(0).at(0).toString();
            run.deliver([receiver, journal, value] {
                ++journal->delivered;
                receiver->got << value;
            });
            journal->note(&Journal::ended, tag);
        } catch (const data::DbError& e) {
            {
                QMutexLocker l(&journal->lock);
                journal->errors.insert(tag, e.nativeCode());
            }
            journal->note(&Journal::ended, tag);
            throw;
        } catch (const data::BackgroundQuery::Stale& stale) {
            if (!stale.nativeCode.isEmpty()) {
                QMutexLocker l(&journal->lock);
                journal->errors.insert(tag, stale.nativeCode);
            }
            journal->note(&Journal::ended, tag);
            throw;
        }
    };
}

} // namespace

class TestBackgroundQuery : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_tdb;

    // Statements of the jobs with this tag waiting at the server for the
    // test's table lock.
    int waitingAtServer(const QString& tag)
    {
        return m_tdb
            ->scalar(QStringLiteral("select count(*) from information_schema.processlist where db = database() "
                                    "and id <> connection_id() and info like concat('%', ?, '%') "
                                    "and state like 'Waiting%'"),
                     {tag})
            .toInt();
    }
    bool waitUntilWaiting(const QString& tag)
    {
        for (int i = 0; i < 1000; ++i) {
            if (waitingAtServer(tag) > 0)
                return true;
            QThread::msleep(10);
        }
        return false;
    }
    // Waits without running the event loop, so that nothing queued for the
    // receiver is handed over meanwhile.
    static bool waitEnded(Journal& journal, const QString& tag)
    {
        for (int i = 0; i < 1000; ++i) {
            if (journal.hasEnded(tag))
                return true;
            QThread::msleep(10);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        m_tdb = std::make_unique<TestDatabase>(QStringLiteral("vt_backgroundquery"));
        REQUIRE_DB(*m_tdb);
        m_tdb->exec(QStringLiteral("insert into cadmoeda values (1, 'REAL')"));
    }

    void cleanup()
    {
        m_tdb->exec(QStringLiteral("unlock tables"));
    }

    void newestRequestWins()
    {
        Receiver receiver;
        auto journal = std::make_shared<Journal>();
        data::BackgroundQuery q(&receiver, QStringLiteral("bq-newest"), m_tdb->settings());
        for (int i = 1; i <= 5; ++i)
            q.start(tagJob(QStringLiteral("t%1").arg(i), &receiver, journal));
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.got.isEmpty(), 20000);
        // Deliveries come in the order they were posted: a stale one would
        // have come before the newest.
        QCOMPARE(receiver.got, QStringList{QStringLiteral("t5")});
        QCOMPARE(journal->delivered.load(), 1);
    }

    void staleStatementIsStoppedAtTheServer()
    {
        Receiver receiver;
        auto journal = std::make_shared<Journal>();
        data::BackgroundQuery q(&receiver, QStringLiteral("bq-kill"), m_tdb->settings());
        m_tdb->exec(QStringLiteral("lock tables cadmoeda write"));
        q.start(tagJob(QStringLiteral("old-tag"), &receiver, journal));
        QVERIFY(waitUntilWaiting(QStringLiteral("old-tag")));
        q.start(tagJob(QStringLiteral("new-tag"), &receiver, journal));
        // The table is still locked: the old statement left the server
        // because it was stopped there, and the new one waits in its place.
        QVERIFY(waitUntilWaiting(QStringLiteral("new-tag")));
        QCOMPARE(waitingAtServer(QStringLiteral("old-tag")), 0);
        QCOMPARE(journal->error(QStringLiteral("old-tag")), QStringLiteral("1317"));
        m_tdb->exec(QStringLiteral("unlock tables"));
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.got.isEmpty(), 20000);
        QCOMPARE(receiver.got, QStringList{QStringLiteral("new-tag")});
    }

    void nothingReachesAReceiverThatIsGone_data()
    {
        QTest::addColumn<bool>("answerQueued");
        QTest::newRow("gone while the statement waits") << false;
        QTest::newRow("gone with the answer queued for it") << true;
    }

    void nothingReachesAReceiverThatIsGone()
    {
        QFETCH(bool, answerQueued);
        auto* receiver = new Receiver;
        auto journal = std::make_shared<Journal>();
        data::BackgroundQuery q(receiver, QStringLiteral("bq-gone"), m_tdb->settings());
        const QString tag = QStringLiteral("gone-tag");
        if (!answerQueued) {
            m_tdb->exec(QStringLiteral("lock tables cadmoeda write"));
            q.start(tagJob(tag, receiver, journal));
            QVERIFY(waitUntilWaiting(tag));
            delete receiver;
            m_tdb->exec(QStringLiteral("unlock tables"));
            QVERIFY(waitEnded(*journal, tag));
        } else {
            q.start(tagJob(tag, receiver, journal));
            QVERIFY(waitEnded(*journal, tag));
            delete receiver;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(journal->delivered.load(), 0);
        QVERIFY(journal->error(tag).isEmpty());
    }

    // The window closes while the board's refresh is stuck connecting to a
    // server that accepts and never answers: the loader's stop gives up on
    // it, and the program's end must still count that thread, stopped but
    // not ended and still owned by the loader, so that it ends without
    // freeing the globals the thread may wake into.
    void endOfProgramCountsAStuckRefresh()
    {
        QTRY_COMPARE_WITH_TIMEOUT(data::BackgroundThread::stillRunning(), 0, 20000);
        TcpProxy proxy(static_cast<quint16>(TestDatabase::serverSettings().port));
        proxy.setSilent(true);
        data::ConnectionSettings settings = m_tdb->settings();
        settings.port = proxy.port();
        auto loader = std::make_unique<workshop::BoardLoader>(settings);
        bool failed = false;
        connect(loader.get(), &workshop::BoardLoader::refreshFailed, this, [&failed] { failed = true; });
        QVERIFY(loader->refresh());
        QTRY_VERIFY(proxy.connections() > 0); // the attempt reached the silent server

        QVERIFY(!loader->stop(50));
        QVERIFY2(data::BackgroundThread::stopAll(0) > 0, "a refresh stuck connecting was not counted at the end");

        // Once the connect gives up by itself the thread ends, and nothing
        // reaches the stopped loader.
        QTRY_COMPARE_WITH_TIMEOUT(data::BackgroundThread::stopAll(0), 0, 20000);
        loader.reset();
        QCoreApplication::processEvents();
        QVERIFY(!failed);
    }

    void stopKeepsItsBoundWithASilentServer_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("statement waiting for its answer") << true;
        QTest::newRow("still connecting") << false;
    }

    void stopKeepsItsBoundWithASilentServer()
    {
        QFETCH(bool, connected);
        QTRY_COMPARE_WITH_TIMEOUT(data::BackgroundThread::stillRunning(), 0, 20000);
        TcpProxy proxy(static_cast<quint16>(TestDatabase::serverSettings().port));
        data::ConnectionSettings settings = m_tdb->settings();
        settings.port = proxy.port();
        Receiver receiver;
        auto journal = std::make_shared<Journal>();
        auto q = std::make_unique<data::BackgroundQuery>(&receiver, QStringLiteral("bq-silent"), settings);
        const QString tag = QStringLiteral("silent-tag");
        if (connected) {
            m_tdb->exec(QStringLiteral("lock tables cadmoeda write"));
            q->start(tagJob(tag, &receiver, journal));
            QVERIFY(waitUntilWaiting(tag));
            proxy.setSilent(true);
        } else {
            proxy.setSilent(true);
            q->start(tagJob(tag, &receiver, journal));
            // Inside the connect, waiting for the greeting.
            for (int i = 0; i < 1000 && proxy.connections() == 0; ++i)
                QThread::msleep(10);
            QCOMPARE(proxy.connections(), 1);
        }

        const int bound = 400;
        QElapsedTimer clock;
        clock.start();
        q->stop(bound);
        const bool jobEnded = journal->hasEnded(tag);
        q.reset();
        const qint64 took = clock.elapsed();
        QVERIFY2(took < bound + 250, qPrintable(QStringLiteral("stop took %1 ms").arg(took)));
#ifdef Q_OS_LINUX
        // A statement waiting for its answer is woken by its socket being
        // shut; a connect in progress is left to end on its own.
        QCOMPARE(jobEnded, connected);
#else
        Q_UNUSED(jobEnded);
#endif
        // A thread left behind (a connect in progress, the query's or the one
        // that would stop it at the server) ends by itself when the connect
        // gives up, with everything it holds still its own.
        QTRY_COMPARE_WITH_TIMEOUT(data::BackgroundThread::stillRunning(), 0, 20000);
        m_tdb->exec(QStringLiteral("unlock tables"));
        QCoreApplication::processEvents();
        QCOMPARE(journal->delivered.load(), 0);
        QVERIFY(receiver.got.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackgroundQuery)
#include "tst_backgroundquery.moc"
