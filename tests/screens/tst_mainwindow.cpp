// The main window against a server that is down at start, goes away while
// the terminal runs and comes back; and the plate filter with any input.
#include "ScriptedMessages.h"
#include "TcpProxy.h"
#include "TestDatabase.h"
#include "app/MainWindow.h"
#include "widgets/BoardGrid.h"
#include "widgets/DataGrid.h"

#include <QLineEdit>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

    TestDatabase* m_db = nullptr;
    TcpProxy* m_proxy = nullptr;

    void seed()
    {
        m_db->exec(QStringLiteral("insert into cadmoeda values (1, 'REAL')"));
        m_db->exec(QStringLiteral("insert into cadempresa values (1, NULL, 'OFICINA')"));
        m_db->exec(QStringLiteral("insert into cadfunc values (5, 'Carlos', 1)"));
        m_db->exec(QStringLiteral("insert into cadcliente (codcli, cliente) values (1, 'João')"));
        const char* rows[][3] = {{"1", "5", "AAA-1111"}, {"2", "5", "BBB-2222"}, {"3", "0", "CCC-3333"},
                                 {"4", "0", "D'E%_\\1"}, {"5", "0", "CCD1E23"}};
        for (const auto& r : rows)
            m_db->exec(QStringLiteral("insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, "
                                      "dtpedido, placa, codfuncTecnico, codmoeda) "
                                      "values (?, 1, 'S', 'I', 'I', 'N', '2026-12-01', ?, ?, 1)"),
                       {QString::fromLatin1(r[0]), QString::fromLatin1(r[2]), QString::fromLatin1(r[1])});
    }

    std::unique_ptr<workshop::Session> makeSession(const QString& name)
    {
        auto s = std::make_unique<workshop::Session>(name);
        data::ConnectionSettings cs = m_db->settings();
        cs.port = m_proxy->port();
        s->db().setSettings(cs);
        return s;
    }

private slots:
    void initTestCase()
    {
        m_db = new TestDatabase(QStringLiteral("vt_mainwindow"));
        REQUIRE_DB(*m_db);
        seed();
        m_proxy = new TcpProxy(static_cast<quint16>(TestDatabase::serverSettings().port));
        TestDatabase::writeSysTxtBesideExecutable();
    }

    void cleanupTestCase()
    {
        delete m_proxy;
        delete m_db;
    }

    void serverDownAtStartThenUp()
    {
        ScriptedMessages msgs;
        m_proxy->setDown(true);
        auto session = makeSession(QStringLiteral("mw_down"));
        MainWindow w(*session);
        w.connectDatabase();
        QVERIFY(!w.terminated());
        QCOMPARE(msgs.texts(QStringLiteral("error")).size(), 1);
        QVERIFY(!session->qryOS().isActive());
        QVERIFY(w.windowTitle().startsWith(QStringLiteral("VANTOREL | ATUALIZADO EM ")));

        // Still down at the next minute: reported again, nothing else.
        w.Timer1Timer();
        QCOMPARE(msgs.texts(QStringLiteral("error")).size(), 2);

        m_proxy->setDown(false);
        w.Timer1Timer();
        QCOMPARE(msgs.texts(QStringLiteral("error")).size(), 2);
        QCOMPARE(session->qryOS().recordCount(), 2);
        QVERIFY(session->qryPendentes().recordCount() >= 3);
        QVERIFY(session->qryEmpresa().isActive());
    }

    void serverGoneWhileRunningThenBack()
    {
        ScriptedMessages msgs;
        m_proxy->setDown(false);
        auto session = makeSession(QStringLiteral("mw_lost"));
        MainWindow w(*session);
        w.connectDatabase();
        QCOMPARE(session->qryOS().recordCount(), 2);

        m_proxy->setDown(true);
        QTest::qWait(50);
        w.Timer1Timer();
        QCOMPARE(msgs.texts(QStringLiteral("error")).size(), 1);
        QVERIFY(!session->db().isOpen()); // the lost connection was closed

        m_proxy->setDown(false);
        m_db->exec(QStringLiteral("update pedido set codfuncTecnico=5 where numped=3"));
        w.Timer1Timer();
        QCOMPARE(msgs.texts(QStringLiteral("error")).size(), 1);
        QCOMPARE(session->qryOS().recordCount(), 3);
        m_db->exec(QStringLiteral("update pedido set codfuncTecnico=0 where numped=3"));
    }

    void plateFilterAnyInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("plates");
        QTest::newRow("quote") << "D'" << QStringList{"D'E%_\\1"};
        QTest::newRow("percent") << "%" << QStringList{"D'E%_\\1"};
        QTest::newRow("underscore") << "_" << QStringList{"D'E%_\\1"};
        QTest::newRow("backslash") << "\\" << QStringList{"D'E%_\\1"};
        QTest::newRow("lower case typed") << "ccd" << QStringList{"CCD1E23"};
        QTest::newRow("200 characters") << QString(200, QLatin1Char('C')) << QStringList{};
    }

    void plateFilterAnyInput()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, plates);
        ScriptedMessages msgs;
        m_proxy->setDown(false);
        auto session = makeSession(QStringLiteral("mw_plate"));
        MainWindow w(*session);
        w.show();
        w.connectDatabase();
        QLineEdit* edit = w.plateFilter();
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed.toUpper());
        QVERIFY(msgs.texts(QStringLiteral("error")).isEmpty());
        QVERIFY(w.refreshTimer().isActive()); // the minute refresh keeps running
        QStringList got;
        for (int r = 0; r < session->qryPendentes().recordCount(); ++r)
            got << session->qryPendentes().asString(r, QStringLiteral("placa"));
        QCOMPARE(got, plates);
        QCOMPARE(w.waitingList()->model()->rowCount(), plates.size());
    }

    void f5RestartsTheMinute()
    {
        ScriptedMessages msgs;
        auto session = makeSession(QStringLiteral("mw_f5"));
        MainWindow w(*session);
        w.show();
        w.connectDatabase();
        w.refreshTimer().start(60000);
        QTest::qWait(30);
        const int before = w.refreshTimer().remainingTime();
        QTest::qWait(200);
        QTest::keyClick(w.board(), Qt::Key_F5);
        QVERIFY(w.refreshTimer().isActive());
        QVERIFY2(w.refreshTimer().remainingTime() > before, qPrintable(QString("%1 %2").arg(before).arg(w.refreshTimer().remainingTime())));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
