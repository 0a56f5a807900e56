// The wall display against the real server, through a database user that
// holds SELECT alone and whose every statement the server's general log
// keeps: it shows the board a page at a time, in large panels, keeps the
// last rows under the banner while the server is away, and sends nothing
// but reads.
#include "TcpProxy.h"
#include "TestDatabase.h"

#include "app/WallWindow.h"
#include "widgets/BoardPanel.h"
#include "workshop/Clock.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kUser = u"vt_wall_ro"_s;
const QString kPassword = u"Parede-2026"_s;
constexpr int kOrders = 10;
}

class TestWallDisplay : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TcpProxy> m_proxy;

    bool refreshAndWait(WallWindow& w)
    {
        const int before = w.loader()->completedRefreshes();
        w.loader()->refresh();
        return QTest::qWaitFor(
            [&] { return w.loader()->completedRefreshes() > before && !w.loader()->isRefreshing(); }, 20000);
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(u"vt_walldisplay"_s);
        REQUIRE_DB(*m_db);
        TestDatabase& t = *m_db;
        t.exec(u"insert into cadmoeda values (1, 'REAL')"_s);
        t.exec(u"insert into cadempresa values (1, NULL, 'OFICINA')"_s);
        t.exec(u"insert into cadfunc values (5, 'CARLOS', 1)"_s);
        t.exec(u"insert into cadcliente (codcli, cliente) values (1, 'ANA')"_s);
        for (int i = 0; i < kOrders; ++i)
            t.exec(u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, "
                   "dtprevisao, HrPrevEntrega, placa, codfuncTecnico, codmoeda) "
                   "values (?, 1, 'S', 'I', 'A', 'N', '2026-12-01', '2026-12-13', '17:00:00', 'ABC1D23', 5, 1)"_s,
                   {500 + i});
        // A problem item and a request: the counts are read too.
        t.exec(u"insert into problemaitens (codproblema, numped, descricao, status) values (1, 500, 'X', 'A')"_s);
        t.exec(u"drop user if exists '%1'@'%'"_s.arg(kUser));
        t.exec(u"create user '%1'@'%' identified by '%2'"_s.arg(kUser, kPassword));
        t.exec(u"grant select on `%1`.* to '%2'@'%'"_s.arg(m_db->name(), kUser));
        t.exec(u"set global log_output = 'TABLE'"_s);
        t.exec(u"set global general_log = 1"_s);
        m_proxy = std::make_unique<TcpProxy>(static_cast<quint16>(TestDatabase::serverSettings().port));
        workshop::setNowProvider([] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0)); });
    }

    void cleanupTestCase()
    {
        workshop::setNowProvider({});
        if (m_db && m_db->ok()) {
            m_db->exec(u"set global general_log = 0"_s);
            m_db->exec(u"drop user if exists '%1'@'%'"_s.arg(kUser));
        }
        m_proxy.reset();
        m_db.reset();
    }

    void readsOnlyAndShowsTheBoard()
    {
        workshop::Session session(u"wall"_s);
        data::ConnectionSettings s = m_db->settings();
        s.user = kUser;
        s.password = kPassword;
        s.port = m_proxy->port();
        session.db().setSettings(s);
        WallWindow w(session);
        w.resize(1920, 1080);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy refreshed(&w, &WallWindow::refreshed);
        w.start();
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 20000);
        QCOMPARE(refreshed.at(0).at(0).toBool(), true);
        QCOMPARE(w.board().recordCount(), kOrders);
        QVERIFY(w.banner()->isHidden());

        // Large panels: four to a 1920 x 1080 screen, their texts at least
        // 28 pixels high.
        QCOMPARE(w.panelsPerPage(), 4);
        QCOMPARE(w.pageCount(), 3);
        const QRect target = w.panelRect(0);
        const QRect logical(0, 0, int(target.width() / WallWindow::Scale), int(target.height() / WallWindow::Scale));
        const QList<ui::BoardPanelItem> items
            = ui::boardPanelItems(logical, w.board(), 0, false, workshop::now());
        QStringList large;
        for (const ui::BoardPanelItem& it : items)
            if (it.kind == ui::BoardPanelItem::Kind::Text && it.font.pixelSize() * WallWindow::Scale >= 28)
                large << it.name;
        for (const QString& n : {u"cliente"_s, u"placa"_s, u"Tecnico"_s, u"status_1"_s, u"lblResta"_s})
            QVERIFY2(large.contains(n), qPrintable(n));
        for (const ui::BoardPanelItem& it : items)
            QVERIFY2(logical.contains(it.rect), qPrintable(it.name));
        // Room for the line of what holds an order up.
        const workshop::OrderCounts busy{12, 10, 12, 13};
        QStringList withCounts;
        for (const ui::BoardPanelItem& it : ui::boardPanelItems(logical, w.board(), 0, false, workshop::now(), &busy))
            withCounts << it.name;
        for (const QString& n : {u"concluidos"_s, u"aguardando"_s, u"recusadas"_s})
            QVERIFY2(withCounts.contains(n), qPrintable(n));
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        const QImage shown = w.grab().toImage();
        QVERIFY(shown.save(QDir(folder).filePath(u"wall-1920x1080.png"_s)));
        // No actions offered: where the terminal draws its three pictures,
        // the panel's face.
        for (int i = 0; i < 3; ++i) {
            const QPoint centre = ui::BoardPanelLayout::actionRect(logical, i).center();
            const QPoint onScreen = target.topLeft() + QPoint(int(centre.x() * WallWindow::Scale),
                                                              int(centre.y() * WallWindow::Scale));
            QCOMPARE(shown.pixelColor(onScreen), ui::kPanelBackground);
        }

        // Paging: all the rows, a page at a time, then round again.
        QCOMPARE(w.pageTimer().interval(), 15000);
        QVERIFY(w.pageTimer().isActive());
        QList<int> seen;
        for (int p = 0; p < w.pageCount(); ++p) {
            QCOMPARE(w.page(), p);
            seen << w.rowsShown();
            w.nextPage();
        }
        QCOMPARE(w.page(), 0);
        QCOMPARE(seen.size(), kOrders);
        for (int r = 0; r < kOrders; ++r)
            QCOMPARE(seen.at(r), r);

        // Server away: the rows stay under the banner; back: banner gone.
        m_proxy->setDown(true);
        QVERIFY(refreshAndWait(w));
        QVERIFY(w.staleMode());
        QVERIFY(w.banner()->isVisible());
        QVERIFY(w.banner()->text().startsWith(u"SEM CONEXÃO COM O SERVIDOR — dados das "_s));
        QCOMPARE(w.board().recordCount(), kOrders);
        m_proxy->setDown(false);
        QVERIFY(refreshAndWait(w));
        QVERIFY(!w.staleMode());
        QVERIFY(w.banner()->isHidden());

        // Everything it sent: reads and the session's own settings.
        const QList<QVariantList> sent = m_db->rows(
            u"select command_type, convert(argument using utf8mb4) from mysql.general_log "
            "where user_host like concat(?, '[%') and command_type in ('Query', 'Prepare', 'Execute')"_s,
            {kUser});
        int reads = 0;
        for (const QVariantList& r : sent) {
            const QString statement = r.at(1).toString().simplified().toLower();
            const bool read = statement.startsWith(u"select"_s) || statement.startsWith(u"show"_s);
            const bool setting = statement.startsWith(u"set session"_s) || statement.startsWith(u"set names"_s)
                || statement.startsWith(u"set sql_mode"_s) || statement.startsWith(u"set @@session"_s);
            QVERIFY2(read || setting, qPrintable(statement));
            reads += read;
        }
        QVERIFY(reads >= 2);
    }
};

QTEST_MAIN(TestWallDisplay)
#include "tst_walldisplay.moc"
