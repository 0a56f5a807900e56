// The main window against a server that is down at start, goes away while
// the terminal runs and comes back; and the plate filter with any input.
#include "ScriptedMessages.h"
#include "TcpProxy.h"
#include "BoardWait.h"
#include "TestDatabase.h"
#include "app/MainWindow.h"
#include "widgets/BoardGrid.h"
#include "widgets/DataGrid.h"

#include <QAccessible>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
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
        w.reconnectTimer().setInterval(100);
        QVERIFY(connectAndWait(w));
        QVERIFY(!w.terminated());
        // No box: the banner says it, with no data yet.
        QVERIFY(msgs.shown().isEmpty());
        QVERIFY(w.staleMode());
        QCOMPARE(w.banner()->text(), QStringLiteral("SEM CONEXÃO COM O SERVIDOR — sem dados"));
        QVERIFY(!session->qryOS().isActive());
        QVERIFY(w.windowTitle().startsWith(QStringLiteral("VANTOREL | ATUALIZADO EM ")));
        QVERIFY(w.reconnectTimer().isActive());

        // The retries find the server once it is back, without a box.
        m_proxy->setDown(false);
        QTRY_VERIFY_WITH_TIMEOUT(!w.staleMode(), 20000);
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(session->qryOS().recordCount(), 2);
        QVERIFY(session->qryPendentes().recordCount() >= 3);
        QVERIFY(session->qryEmpresa().isActive());
        QVERIFY(w.banner()->isHidden());
        QVERIFY(!w.reconnectTimer().isActive());
    }

    // The link drops while the terminal runs: the rows stay under the
    // banner, the actions say they need the server, and once the link is
    // back the banner goes and fresh rows come in. No box at any point.
    void staleModeEndToEnd()
    {
        ScriptedMessages msgs;
        m_proxy->setDown(false);
        auto session = makeSession(QStringLiteral("mw_lost"));
        MainWindow w(*session);
        w.show();
        int logins = 0;
        w.loginStep = [&](QWidget*, const workshop::OrderNumber&) { ++logins; return LoginAnswer{}; };
        QVERIFY(connectAndWait(w));
        QCOMPARE(session->qryOS().recordCount(), 2);
        const int waiting = session->qryPendentes().recordCount();
        session->qryOS().setCurrentIndex(1);
        const QString current = session->qryOS().asString(QStringLiteral("numped"));
        QVERIFY(!w.staleMode());

        m_proxy->setDown(true);
        QTest::qWait(50);
        w.reconnectTimer().setInterval(150);
        int before = refreshesSoFar(w);
        w.Timer1Timer();
        QVERIFY(waitForBoard(w, before));
        QVERIFY(w.staleMode());
        QVERIFY(session->offline());
        QVERIFY(w.banner()->isVisible());
        QVERIFY2(w.banner()->text().startsWith(QStringLiteral("SEM CONEXÃO COM O SERVIDOR — dados das ")),
                 qPrintable(w.banner()->text()));
        QVERIFY(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d$")).match(w.banner()->text()).hasMatch());
        QVERIFY(w.board()->dimmed());
        QVERIFY(w.waitingList()->dimmed());
        // The last rows are kept, on the same panel.
        QCOMPARE(session->qryOS().recordCount(), 2);
        QCOMPARE(session->qryPendentes().recordCount(), waiting);
        QCOMPARE(session->qryOS().asString(QStringLiteral("numped")), current);
        QVERIFY(w.clockTimer().isActive());
        QVERIFY(w.refreshTimer().isActive());

        // Each action says at the click that it needs the server.
        w.Image2Click(0);
        w.Image5Click(0);
        w.Image6Click(0);
        w.DBGrid1DblClick();
        QCOMPARE(logins, 0);
        const QStringList warned = msgs.texts(QStringLiteral("warn"));
        QCOMPARE(warned.size(), 4);
        for (const QString& t : warned)
            QVERIFY(t.startsWith(QStringLiteral("Sem conexão com o servidor.")));
        QVERIFY(msgs.texts(QStringLiteral("error")).isEmpty());
        QCOMPARE(msgs.texts(QStringLiteral("ask")).size(), 0);

        // The retries keep failing quietly while the link is down.
        before = refreshesSoFar(w);
        QVERIFY(waitForBoard(w, before + 1));
        QVERIFY(w.staleMode());

        // Link back, and a change made meanwhile: fresh rows, banner gone,
        // the current panel kept by its number.
        session->qryOS().setCurrentIndex(1);
        const QString chosen = session->qryOS().asString(QStringLiteral("numped"));
        m_db->exec(QStringLiteral("update pedido set codfuncTecnico=5 where numped=3"));
        m_proxy->setDown(false);
        QTRY_VERIFY_WITH_TIMEOUT(!w.staleMode(), 20000);
        QCOMPARE(session->qryOS().recordCount(), 3);
        QCOMPARE(session->qryOS().asString(QStringLiteral("numped")), chosen);
        QVERIFY(!session->offline());
        QVERIFY(w.banner()->isHidden());
        QVERIFY(!w.board()->dimmed());
        QVERIFY(!w.waitingList()->dimmed());
        QVERIFY(msgs.texts(QStringLiteral("error")).isEmpty());
        m_db->exec(QStringLiteral("update pedido set codfuncTecnico=0 where numped=3"));
    }

    // The board's keys reach the same steps as the clicks: the login for
    // the problems, the same question before putting on hold or taking over.
    void boardKeysAskAsTheClicks()
    {
        ScriptedMessages msgs;
        m_proxy->setDown(false);
        auto session = makeSession(QStringLiteral("mw_keys"));
        MainWindow w(*session);
        w.show();
        int logins = 0;
        w.loginStep = [&](QWidget*, const workshop::OrderNumber&) { ++logins; return LoginAnswer{}; };
        QVERIFY(connectAndWait(w));
        w.board()->setFocus();
        w.board()->makeCurrent(1);
        QTest::keyClick(w.board(), Qt::Key_Return);
        QCOMPARE(logins, 1);
        msgs.answer(false);
        QTest::keyClick(w.board(), Qt::Key_F7);
        msgs.answer(false);
        QTest::keyClick(w.board(), Qt::Key_F8);
        const QString order = session->qryOS().asString(1, QStringLiteral("numped"));
        QCOMPARE(msgs.texts(QStringLiteral("ask")),
                 (QStringList{QStringLiteral("Deseja colocar a O.S. %1 como AGUARDANDO APROVAÇÃO?").arg(order),
                              QStringLiteral("Deseja assumir o serviço da O.S. %1?").arg(order)}));
        QCOMPARE(logins, 1);
        QCOMPARE(msgs.unansweredQuestions(), 0);
        QCOMPARE(session->qryOS().currentIndex(), 1);
    }

    // A screen reader finds the plate field and the waiting list by name,
    // and every panel of the board; pressing a panel's action by
    // accessibility returns before its question is asked, and the question
    // then names that panel's order.
    void screenReaderNamesAndPress()
    {
        ScriptedMessages msgs;
        m_proxy->setDown(false);
        auto session = makeSession(QStringLiteral("mw_a11y"));
        MainWindow w(*session);
        w.show();
        QVERIFY(connectAndWait(w));
        QAccessibleInterface* plate = QAccessible::queryAccessibleInterface(w.plateFilter());
        QCOMPARE(plate->role(), QAccessible::EditableText);
        QCOMPARE(plate->text(QAccessible::Name), QStringLiteral("Placa"));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.waitingList());
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Lista de veículos"));
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(w.board());
        QCOMPARE(board->text(QAccessible::Name), QStringLiteral("Quadro de serviços"));
        QCOMPARE(board->childCount(), session->qryOS().recordCount());
        QVERIFY(board->childCount() > 1);

        const int last = board->childCount() - 1;
        const QString order = session->qryOS().asString(last, QStringLiteral("numped"));
        QAccessibleInterface* onHold = board->child(last)->child(1);
        QCOMPARE(onHold->text(QAccessible::Name), QStringLiteral("O.S. %1 — Aguardando aprovação").arg(order));
        msgs.answer(false);
        onHold->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(msgs.texts(QStringLiteral("ask")).isEmpty());
        QTRY_COMPARE(msgs.texts(QStringLiteral("ask")),
                     QStringList{QStringLiteral("Deseja colocar a O.S. %1 como AGUARDANDO APROVAÇÃO?").arg(order)});
        QCOMPARE(session->qryOS().currentIndex(), last);
        QCOMPARE(msgs.unansweredQuestions(), 0);
    }

    // While the server is away the waiting list is dimmed like the board, and
    // a plate typed then narrows the kept rows at once: what is on screen
    // (the window's backing store, not a fresh rendering) shows the new rows
    // and nothing of the old ones under them.
    void offlineListDimmedAndFilteredCleanly()
    {
        ScriptedMessages msgs;
        m_proxy->setDown(false);
        auto session = makeSession(QStringLiteral("mw_offline_filter"));
        MainWindow w(*session);
        w.resize(1024, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(connectAndWait(w));
        const int waiting = session->qryPendentes().recordCount();
        QVERIFY(waiting >= 3);
        ui::DataGrid* list = w.waitingList();
        auto onScreen = [&] {
            QTest::qWait(20);
            return w.screen()->grabWindow(w.winId()).toImage();
        };
        // A point of a row's background, right of its text.
        auto rowPoint = [&](int row) {
            const QRect r = list->visualRect(list->model()->index(row, 2));
            return list->viewport()->mapTo(&w, QPoint(r.right() - 3, r.center().y()));
        };
        // Row 0 is an order under inspection: purple.
        QCOMPARE(onScreen().pixelColor(rowPoint(0)), QColor(128, 0, 128));

        m_proxy->setDown(true);
        QTest::qWait(50);
        const int before = refreshesSoFar(w);
        w.Timer1Timer();
        QVERIFY(waitForBoard(w, before));
        QVERIFY(w.staleMode());
        // Dimmed: the same purple, much paler.
        const QColor dimmed = onScreen().pixelColor(rowPoint(0));
        QVERIFY2(dimmed.green() >= 70 && dimmed.red() > 150, qPrintable(dimmed.name()));

        QTest::keyClicks(w.plateFilter(), QStringLiteral("CC"));
        QCOMPARE(session->qryPendentes().recordCount(), 2);
        for (int r = 0; r < 2; ++r)
            QVERIFY(session->qryPendentes().asString(r, QStringLiteral("placa")).startsWith(QStringLiteral("CC")));
        const QImage shown = onScreen();
        QCOMPARE(shown.pixelColor(rowPoint(1)), dimmed);
        // Under the two rows: the empty list under the veil, one colour.
        const QRect lastRow = list->visualRect(list->model()->index(1, 0));
        const QPoint topLeft = list->viewport()->mapTo(&w, QPoint(0, lastRow.bottom() + 2));
        const QPoint bottomRight = list->viewport()->mapTo(&w, QPoint(list->viewport()->width() - 1,
                                                                    list->viewport()->height() - 1));
        const QColor empty = shown.pixelColor(topLeft);
        int others = 0;
        for (int y = topLeft.y(); y <= bottomRight.y(); ++y)
            for (int x = topLeft.x(); x <= bottomRight.x(); ++x)
                others += shown.pixelColor(x, y) != empty;
        QCOMPARE(others, 0);
        m_proxy->setDown(false);
    }

    // A refresh still running when the next is due is not stacked: the
    // minute's request is dropped, an F5 is run once afterwards.
    void refreshesAreNotStacked()
    {
        ScriptedMessages msgs;
        m_proxy->setDown(false);
        auto session = makeSession(QStringLiteral("mw_stack"));
        MainWindow w(*session);
        QVERIFY(connectAndWait(w));
        const int before = refreshesSoFar(w);
        w.refreshBoth();
        QVERIFY(w.loader()->isRefreshing());
        for (int i = 0; i < 5; ++i)
            w.Timer1Timer();
        w.refreshBoth();
        w.refreshBoth();
        QVERIFY(waitForBoard(w, before));
        // The queued one, and no third.
        QVERIFY(QTest::qWaitFor([&] { return refreshesSoFar(w) >= before + 2; }, 20000));
        QVERIFY(!QTest::qWaitFor([&] { return refreshesSoFar(w) > before + 2; }, 300));
    }

    // The background refresh keeps the current row on its order, wherever
    // the new rows put it: a newer order that sorts first moves it down.
    void backgroundRefreshKeepsTheCurrentOrder()
    {
        ScriptedMessages msgs;
        m_proxy->setDown(false);
        auto session = makeSession(QStringLiteral("mw_current"));
        MainWindow w(*session);
        QVERIFY(connectAndWait(w));
        data::Dataset& os = session->qryOS();
        QCOMPARE(os.recordCount(), 2);
        os.setCurrentIndex(1);
        const QString current = os.asString(QStringLiteral("numped"));

        m_db->exec(QStringLiteral("insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, "
                                  "dtpedido, placa, codfuncTecnico, codmoeda) "
                                  "values (6, 1, 'S', 'I', 'I', 'N', '2026-12-09', 'NEW-0006', 5, 1)"));
        const bool refreshed = refreshAndWait(w);
        m_db->exec(QStringLiteral("delete from pedido where numped=6"));
        QVERIFY(refreshed);
        QCOMPARE(os.recordCount(), 3);
        QCOMPARE(os.asString(0, QStringLiteral("numped")), QStringLiteral("6"));
        QCOMPARE(os.asString(QStringLiteral("numped")), current);
        QCOMPARE(os.currentIndex(), 2);
        QVERIFY(msgs.shown().isEmpty());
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
        QVERIFY(connectAndWait(w));
        QLineEdit* edit = w.plateFilter();
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed.toUpper());
        QVERIFY(waitForPlate(w));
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
        QVERIFY(connectAndWait(w));
        w.refreshTimer().start(60000);
        QTest::qWait(30);
        const int before = w.refreshTimer().remainingTime();
        QTest::qWait(200);
        QTest::keyClick(w.board(), Qt::Key_F5);
        QVERIFY(w.refreshTimer().isActive());
        QVERIFY2(w.refreshTimer().remainingTime() > before, qPrintable(QString("%1 %2").arg(before).arg(w.refreshTimer().remainingTime())));
    }
    // What holds each order up comes in with every refresh, for the board's
    // orders, and stays under the banner when the link drops.
    void countsReachTheBoard()
    {
        ScriptedMessages msgs;
        m_proxy->setDown(false);
        m_db->exec(QStringLiteral("insert into problemaitens (codproblema, numped, status, dtinicio, hrinicio, dtfim) values "
                                  "(101, 1, 'F', '2026-12-10', '08:00:00', '2026-12-10'), (102, 1, 'M', '2026-12-10', '09:00:00', NULL), "
                                  "(103, 3, 'A', NULL, NULL, NULL)"));
        m_db->exec(QStringLiteral("insert into solicitacaoitens (status, numped, codproblema, dtsolicitacao, "
                                  "hrsolicitacao, codprod, qt) values ('P', 1, 102, '2026-12-10', '09:30:00', 1, 1)"));
        auto session = makeSession(QStringLiteral("mw_counts"));
        MainWindow w(*session);
        w.show();
        QVERIFY(connectAndWait(w));
        const auto& counts = w.board()->counts();
        QCOMPARE(counts.value(1).problems, 2);
        QCOMPARE(counts.value(1).finished, 1);
        QCOMPARE(counts.value(1).pending, 1);
        // Order 3 waits for a technician: not on the board, not counted.
        QVERIFY(!counts.contains(3));

        // Another terminal asks for a part: the next refresh shows it.
        m_db->exec(QStringLiteral("insert into solicitacaoitens (status, numped, codproblema, dtsolicitacao, "
                                  "hrsolicitacao, codprod, qt) values ('P', 1, 102, '2026-12-10', '09:40:00', 2, 1)"));
        QVERIFY(refreshAndWait(w));
        QCOMPARE(w.board()->counts().value(1).pending, 2);

        // The link drops: the counts stay with the rows.
        m_proxy->setDown(true);
        QTest::qWait(50);
        QVERIFY(refreshAndWait(w));
        QVERIFY(w.staleMode());
        QCOMPARE(w.board()->counts().value(1).pending, 2);
        m_proxy->setDown(false);
        QVERIFY(msgs.shown().isEmpty());
        m_db->exec(QStringLiteral("delete from solicitacaoitens"));
        m_db->exec(QStringLiteral("delete from problemaitens"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
