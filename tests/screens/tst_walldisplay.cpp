// The wall display against the real server, through a database user that
// holds SELECT alone and whose every statement the server's general log
// keeps: it shows the board a page at a time, in large panels laid out for
// the screen it has, keeps the last rows under the banner while the server
// is away, and sends nothing but reads. The program itself fills the screen
// of a bare X server and of the offscreen platform at several sizes.
#include "BoardUnderTest.h"
#include "TcpProxy.h"
#include "TestDatabase.h"

#include "app/WallWindow.h"
#include "widgets/BoardPanel.h"
#include "widgets/WallPanel.h"
#include "workshop/Clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// How the server goes silent under a board that shows its rows.
enum class Silence {
    BetweenProbes,  // the link stops passing anything while the board waits for its next probe
    DuringRefresh,  // it stops in the middle of a refresh
    NewConnection,  // the link drops, and the server then accepts and never answers
};

// The banner must come within this long of the server going silent.
constexpr int kBannerWithinMs = 20000;

const QString kUser = u"vt_wall_ro"_s;
const QString kPassword = u"Parede-2026"_s;
constexpr int kOrders = 10;
}

Q_DECLARE_METATYPE(Silence)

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

    void useReadOnlyUser(workshop::Session& session, bool throughProxy)
    {
        data::ConnectionSettings s = m_db->settings();
        s.user = kUser;
        s.password = kPassword;
        if (throughProxy)
            s.port = m_proxy->port();
        session.db().setSettings(s);
    }

    // The rows of the image where the text colour is, within r: how high the
    // text's ink stands as painted.
    static int inkHeight(const QImage& image, const QRect& r, const QColor& colour)
    {
        int top = -1, bottom = -1;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                        + std::abs(c.blue() - colour.blue()) < 60) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        return top < 0 ? 0 : bottom - top + 1;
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
                   "values (?, 1, 'S', 'I', 'A', 'N', '2026-12-01', ?, '17:00:00', 'ABC1D23', 5, 1)"_s,
                   {500 + i, i % 3 == 0 ? u"2026-12-13"_s : i % 3 == 1 ? u"2026-12-12"_s : u"2026-12-20"_s});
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
        useReadOnlyUser(session, true);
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

        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        QVERIFY(w.grab().save(QDir(folder).filePath(u"wall-1920x1080.png"_s)));
        // No actions offered: no action picture is drawn.
        for (const QList<ui::BoardPanelItem>& items : w.lastPainting().items)
            for (const ui::BoardPanelItem& it : items)
                QVERIFY(it.kind != ui::BoardPanelItem::Kind::ActionPicture);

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

    void bannerSoonAfterSilence_data()
    {
        QTest::addColumn<bool>("wall");
        QTest::addColumn<Silence>("silence");
        QTest::newRow("wall display, link stalls between probes") << true << Silence::BetweenProbes;
        QTest::newRow("wall display, link stalls during a refresh") << true << Silence::DuringRefresh;
        QTest::newRow("wall display, server accepts and never answers") << true << Silence::NewConnection;
        QTest::newRow("terminal, link stalls between probes") << false << Silence::BetweenProbes;
        QTest::newRow("terminal, link stalls during a refresh") << false << Silence::DuringRefresh;
    }

    // The server goes silent under a board whose minute refresh is an hour
    // away: whatever the connection's own time limits and retries add up
    // to, the banner comes within 20 s, over the rows it had; when the link
    // speaks again the banner goes by itself.
    void bannerSoonAfterSilence()
    {
        QFETCH(bool, wall);
        QFETCH(Silence, silence);
        TestDatabase::writeSysTxtBesideExecutable();
        ScopedVariable minute("VANTOREL_REFRESH_SECONDS", "3600");
        data::ConnectionSettings s = m_db->settings();
        s.port = m_proxy->port();
        m_proxy->setSilent(false);
        m_proxy->setDown(false);
        BoardUnderTest board(wall, s);
        QVERIFY(board.start());
        if (board.wall())
            board.wall()->pageTimer().stop(); // the first page stays
        const QString shown = board.panel(500);
        QVERIFY(shown.contains(u"ABC1D23"_s));
        // Settled: a probe answered, nothing out.
        QSignalSpy probed(board.loader(), &workshop::BoardLoader::probed);
        QVERIFY(probed.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!board.loader()->isProbing() && !board.loader()->isRefreshing(), 5000);

        QElapsedTimer silent;
        switch (silence) {
        case Silence::BetweenProbes:
            m_proxy->setSilent(true);
            break;
        case Silence::DuringRefresh:
            QVERIFY(board.loader()->refresh());
            m_proxy->setSilent(true);
            QVERIFY(board.loader()->isRefreshing());
            break;
        case Silence::NewConnection:
            // Every connection dropped, then new ones taken and never
            // answered: the board's next probe finds its link gone and
            // connects again.
            m_proxy->setSilent(true);
            m_proxy->setDown(true);
            QTest::qWait(200);
            m_proxy->setDown(false);
            break;
        }
        silent.start();
        QTRY_VERIFY_WITH_TIMEOUT(board.stale(), kBannerWithinMs + 10000);
        const qint64 toBanner = silent.elapsed();
        qInfo("banner %lld ms after the server went silent", toBanner);
        QVERIFY2(toBanner <= kBannerWithinMs, qPrintable(QString::number(toBanner)));
        QVERIFY2(board.bannerText().contains(u" — dados das 10:00"_s), qPrintable(board.bannerText()));
        // The rows it had, under the banner.
        QCOMPARE(board.panel(500), shown);

        m_proxy->setSilent(false);
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(!board.stale(), 60000);
        qInfo("banner gone %lld ms after the link came back", back.elapsed());
        QCOMPARE(board.panel(500), shown);
    }

    // The panels laid out for the screen, read back from what the display
    // painted: at least four a page on a 1280 x 720 or 1366 x 768 TV, the
    // plate and the time left the largest texts and at least as high as the
    // screen asks, whole, the page and the time in the header.
    void layoutForTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("leastLarge"); // pixels of the plate and the time left
        QTest::newRow("1280x720") << QSize(1280, 720) << 24;
        QTest::newRow("1366x768") << QSize(1366, 768) << 24;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 36;
        QTest::newRow("1024x768") << QSize(1024, 768) << 24;
    }

    void layoutForTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(int, leastLarge);
        workshop::Session session(u"wall-layout"_s);
        useReadOnlyUser(session, false);
        WallWindow w(session);
        w.resize(screen);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy refreshed(&w, &WallWindow::refreshed);
        w.start();
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 20000);
        QCOMPARE(w.size(), screen);
        const QImage image = w.grab().toImage();
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(u"wall-layout-%1x%2.png"_s.arg(screen.width()).arg(screen.height())));
        const WallWindow::Painting& painted = w.lastPainting();

        // Header across the screen: page one of how many, the time.
        QCOMPARE(painted.header, QRect(0, 0, screen.width(), WallWindow::headerHeight(screen.height())));
        QCOMPARE(painted.pageText, u"PÁGINA 1/%1"_s.arg(w.pageCount()));
        QCOMPARE(painted.timeText, u"10:00"_s);
        QVERIFY(QFontMetrics(painted.headerFont).horizontalAdvance(painted.pageText + painted.timeText)
                < painted.header.width() / 2);

        QVERIFY2(painted.panels.size() >= 4, qPrintable(QString::number(painted.panels.size())));
        QCOMPARE(painted.panels.size(), std::min(kOrders, w.panelsPerPage()));
        QCOMPARE(w.pageCount(), (kOrders + w.panelsPerPage() - 1) / w.panelsPerPage());
        const QRect board(0, painted.header.bottom() + 1, screen.width(), screen.height() - painted.header.height());
        QStringList timesShown;
        for (int i = 0; i < painted.panels.size(); ++i) {
            const QRect panel = painted.panels.at(i);
            QVERIFY(board.contains(panel));
            for (int j = 0; j < i; ++j)
                QVERIFY(!panel.intersects(painted.panels.at(j)));
            // The panels share the screen: no wide band left empty.
            QVERIFY(panel.width() * w.columns() > screen.width() - w.columns());
            QVERIFY(panel.height() * w.rows() > board.height() - w.rows());

            const QList<ui::BoardPanelItem>& items = painted.items.at(i);
            const ui::BoardPanelItem* plate = nullptr;
            const ui::BoardPanelItem* time = nullptr;
            QList<const ui::BoardPanelItem*> texts;
            for (const ui::BoardPanelItem& it : items) {
                QVERIFY2(panel.contains(it.rect), qPrintable(it.name));
                if (it.kind != ui::BoardPanelItem::Kind::Text)
                    continue;
                for (const ui::BoardPanelItem* other : texts)
                    QVERIFY2(!it.rect.intersects(other->rect), qPrintable(it.name + u" / "_s + other->name));
                texts << &it;
                if (it.name == u"placa"_s)
                    plate = &it;
                if (it.name == u"lblResta"_s || it.name == u"previsao"_s)
                    time = &it;
            }
            QVERIFY(plate && time);
            timesShown << time->text;
            for (const ui::BoardPanelItem* big : {plate, time}) {
                QVERIFY2(big->font.pixelSize() >= leastLarge, qPrintable(big->name));
                QCOMPARE(big->text, big->fullText);
                QVERIFY(!big->text.isEmpty());
                // As painted: the ink of the capitals and digits stands at
                // least two thirds of the text's height.
                QVERIFY2(inkHeight(image, big->rect, big->colour) >= big->font.pixelSize() * 2 / 3,
                         qPrintable(big->name));
            }
            for (const ui::BoardPanelItem* t : texts)
                if (t != plate && t != time)
                    QVERIFY2(t->font.pixelSize() < plate->font.pixelSize(), qPrintable(t->name));
            for (const QString& n : {u"cliente"_s, u"Tecnico"_s, u"status_1"_s, u"numped"_s, u"modelo"_s})
                QVERIFY2(std::any_of(texts.begin(), texts.end(), [&](auto* t) { return t->name == n; }),
                         qPrintable(n));
        }
        // Overdue, due today and a later day, each as its panel says it.
        QVERIFY(timesShown.contains(u"ESGOTADO"_s));
        QVERIFY(timesShown.contains(u"07:00:00"_s));
        QVERIFY(timesShown.contains(u"20/12"_s));
        // Room for the whole line of what holds an order up.
        const workshop::OrderCounts busy{12, 10, 12, 13};
        QStringList withCounts;
        for (const ui::BoardPanelItem& it : ui::wallPanelItems(painted.panels.at(0), w.grid().largeText, w.board(), 0,
                                                               workshop::now(), &busy))
            withCounts << it.name;
        for (const QString& n : {u"concluidos"_s, u"aguardando"_s, u"recusadas"_s})
            QVERIFY2(withCounts.contains(n), qPrintable(n));

        // Server away: the banner above, the same pages under it.
        const int perPage = w.panelsPerPage();
        w.loader()->stop();
        w.banner()->setText(u"SEM CONEXÃO COM O SERVIDOR"_s);
        w.banner()->show();
        QTRY_VERIFY(w.banner()->geometry().bottom() > 0);
        w.grab();
        QCOMPARE(w.panelsPerPage(), perPage);
        QCOMPARE(w.lastPainting().header.top(), w.banner()->geometry().bottom() + 1);
        for (const QRect& panel : w.lastPainting().panels)
            QVERIFY(panel.top() > w.lastPainting().header.bottom() && panel.bottom() < screen.height());
    }

    // The program itself, as a TV runs it: on the offscreen platform at
    // three sizes, and on an X server with no window manager (nothing there
    // acts on "full screen"), its own picture of itself is the screen's size.
    void fillsTheScreen_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QSize>("screen");
        QTest::newRow("offscreen 1280x720") << u"offscreen"_s << QSize(1280, 720);
        QTest::newRow("offscreen 1366x768") << u"offscreen"_s << QSize(1366, 768);
        QTest::newRow("offscreen 1920x1080") << u"offscreen"_s << QSize(1920, 1080);
        QTest::newRow("X without a window manager 1366x768") << u"xcb"_s << QSize(1366, 768);
        QTest::newRow("X without a window manager 1920x1080") << u"xcb"_s << QSize(1920, 1080);
    }

    void fillsTheScreen()
    {
        QFETCH(QString, platform);
        QFETCH(QSize, screen);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString exe = dir.filePath(u"vantorel"_s);
        QVERIFY(QFile::copy(QStringLiteral(VANTOREL_EXE), exe));
        const data::ConnectionSettings server = TestDatabase::serverSettings();
        QFile sys(dir.filePath(u"sys.txt"_s));
        QVERIFY(sys.open(QIODevice::WriteOnly));
        sys.write(server.host.toUtf8() + "\n");
        sys.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VANTOREL_DB_PORT"_s, QString::number(server.port));
        env.insert(u"VANTOREL_DB_NAME"_s, m_db->name());
        env.insert(u"VANTOREL_DB_USER"_s, kUser);
        env.insert(u"VANTOREL_DB_PASSWORD"_s, kPassword);
        env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0:abort_on_error=1"_s);
        const QString shot = dir.filePath(u"wall.png"_s);
        QProcess p;
        QString program = exe;
        QStringList args{u"--painel"_s, u"--screenshot"_s, shot};
        if (platform == u"offscreen"_s) {
            const QString config = dir.filePath(u"screen.json"_s);
            QFile f(config);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral(R"({"screens":[{"name":"tv","x":0,"y":0,"width":%1,"height":%2,)"
                                   R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                        .arg(screen.width())
                        .arg(screen.height())
                        .toUtf8());
            f.close();
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile="_s + config);
        } else {
            // xvfb-run starts a bare X server (no window manager) on a free
            // display and runs the program on it.
            program = QStandardPaths::findExecutable(u"xvfb-run"_s);
            QVERIFY2(!program.isEmpty(), "xvfb-run is needed (Debian: xvfb)");
            env.remove(u"DISPLAY"_s);
            env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
            args = QStringList{u"-a"_s, u"-s"_s, u"-screen 0 %1x%2x24"_s.arg(screen.width()).arg(screen.height()),
                               exe} + args;
        }
        p.setProcessEnvironment(env);
        p.start(program, args);
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QImage image(shot);
        QCOMPARE(image.size(), screen);
        // Its own header runs the screen's width, its panels reach the
        // bottom right corner.
        const int header = WallWindow::headerHeight(screen.height());
        for (const QPoint at : {QPoint(1, 1), QPoint(screen.width() - 2, header / 2)})
            QCOMPARE(image.pixelColor(at), QColor(0, 0, 128));
        const QColor corner = image.pixelColor(screen.width() - 8, screen.height() - 8);
        QVERIFY2(corner != QColor(Qt::black), qPrintable(corner.name()));
    }
};

QTEST_MAIN(TestWallDisplay)
#include "tst_walldisplay.moc"
