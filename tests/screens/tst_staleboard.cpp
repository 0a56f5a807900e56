// A board whose rows are not current, as the terminal and the wall display
// both show it: the banner, its text and the retries as one unit, without a
// server.
#include "widgets/StaleBoard.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

class TestStaleBoard : public QObject
{
    Q_OBJECT

private slots:
    void bannerText_data()
    {
        QTest::addColumn<QDateTime>("readAt");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("text");
        const QDateTime t(QDate(2026, 12, 13), QTime(14, 32, 59));
        QTest::newRow("no connection") << t << true << "SEM CONEXÃO COM O SERVIDOR — dados das 14:32";
        QTest::newRow("nothing read yet") << QDateTime() << true << "SEM CONEXÃO COM O SERVIDOR — sem dados";
        QTest::newRow("statement refused") << t << false << "FALHA AO ATUALIZAR: Table 'x' doesn't exist — dados das 14:32";
    }

    void bannerText()
    {
        QFETCH(QDateTime, readAt);
        QFETCH(bool, lost);
        QFETCH(QString, text);
        QCOMPARE(ui::StaleBoard::bannerText(readAt, lost, QStringLiteral("Table 'x'\ndoesn't exist")), text);
    }

    // Failures show the banner with the newest one's words and keep the
    // retries going; the window hears of the change once. Rows read end
    // both, and the next failure names the time they were read.
    void failuresThenRowsRead()
    {
        QWidget host;
        int retries = 0;
        ui::StaleBoard stale(&host, 16, 30, [&] { ++retries; });
        QSignalSpy changes(&stale, &ui::StaleBoard::staleChanged);
        QVERIFY(stale.banner()->isHidden());
        QVERIFY(!stale.retryTimer().isActive());

        stale.refreshFailed(u"Lost connection to server during query"_s, true);
        QVERIFY(stale.isStale());
        QVERIFY(!stale.banner()->isHidden());
        QCOMPARE(stale.banner()->text(), u"SEM CONEXÃO COM O SERVIDOR — sem dados"_s);
        QCOMPARE(stale.banner()->toolTip(), u"Lost connection to server during query"_s);
        QVERIFY(stale.retryTimer().isActive());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toBool(), true);

        stale.refreshFailed(u"Table 'x' doesn't exist"_s, false);
        QCOMPARE(stale.banner()->text(), u"FALHA AO ATUALIZAR: Table 'x' doesn't exist — sem dados"_s);
        QVERIFY(stale.retryTimer().isActive());
        QCOMPARE(changes.count(), 1);

        const QDateTime readAt(QDate(2026, 12, 13), QTime(9, 5, 30));
        stale.rowsRead(readAt);
        QVERIFY(!stale.isStale());
        QVERIFY(stale.banner()->isHidden());
        QVERIFY(!stale.retryTimer().isActive());
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
        stale.rowsRead(readAt.addSecs(60));
        QCOMPARE(changes.count(), 2);

        stale.refreshFailed(u"Lost connection"_s, true);
        QCOMPARE(stale.banner()->text(), u"SEM CONEXÃO COM O SERVIDOR — dados das 09:06"_s);
        QCOMPARE(changes.count(), 3);
        QCOMPARE(retries, 0);
    }

    // While stale, the retries ask for a refresh again and again; rows read
    // stop them.
    void retriesUntilRowsRead()
    {
        QWidget host;
        int retries = 0;
        ui::StaleBoard stale(&host, 16, 30, [&] { ++retries; });
        QCOMPARE(stale.retryTimer().interval(), ui::StaleBoard::RetryInterval);
        stale.retryTimer().setInterval(20);
        stale.refreshFailed(u"Lost connection"_s, true);
        QTRY_VERIFY(retries >= 2);
        stale.rowsRead(QDateTime::currentDateTime());
        QVERIFY(!stale.retryTimer().isActive());
    }
};

QTEST_MAIN(TestStaleBoard)
#include "tst_staleboard.moc"
