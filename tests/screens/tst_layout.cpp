// The main window at 1024 x 768 and 1366 x 768, with the C locale's and the
// Brazilian regional formats: every element of every visible board panel measured
// (nothing overlaps, nothing is cut that fits), the waiting list's titles
// whole, and a screenshot of each case written beside the test.
#include "BoardWait.h"
#include "TestDatabase.h"

#include "app/MainWindow.h"
#include "widgets/BoardGrid.h"
#include "widgets/BoardPanel.h"
#include "widgets/DataGrid.h"
#include "widgets/Fonts.h"
#include "workshop/Clock.h"

#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs one board check for each size and locale pair against a single seeded database, made once
// for all cases, with the clock pinned for every case.
class TestLayout : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

    // The reference rows (currency 1, company 1, technician 5, clients 1 and 2) are inserted
    // before the orders that name them.
    void seed()
    {
        TestDatabase& t = *m_db;
        t.exec(u"insert into cadmoeda values (1, 'REAL')"_s);
        t.exec(u"insert into cadempresa values (1, NULL, 'OFICINA')"_s);
        t.exec(u"insert into cadfunc values (5, 'JOSE CARLOS DA SILVA', 1)"_s);
        // The orders below alternate between these two clients. Order 1234560 + i goes to client 1
        // + i % 2, so i = 3 gives order 1234563 for client 2, status A, promised tomorrow because
        // 3 % 3 is 0.
        t.exec(u"insert into cadcliente (codcli, cliente) values (1, 'AUTO PEÇAS SILVA LTDA'), (2, 'ANA')"_s);
        // Long but ordinary values: a 17-character chassis, a 7-digit O.S.,
        // warranty "NÃO", promised today (time shown) and tomorrow.
        for (int i = 0; i < 8; ++i)
            t.exec(u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, HrPedido, "
                   "dtprevisao, HrPrevEntrega, placa, modelo, marca, numchassi, codfuncTecnico, codmoeda) "
                   "values (?, ?, 'S', 'I', ?, 'N', '2026-12-11', '08:15:00', ?, '23:59:59', 'ABC-1D23', "
                   "'GOL 1.6 POWER', 'VOLKSWAGEN', '9BWZZZ377VT004251', 5, 1)"_s,
                   {1234560 + i, 1 + i % 2, i % 2 ? u"A"_s : u"I"_s,
                    i % 3 ? QDate::currentDate() : QDate::currentDate().addDays(1)});
        // Three more orders with technician 0, warranty 'S' and no promised date or time. Their
        // numbers 2000 to 2002 keep them apart from the 1234560 series.
        for (int i = 0; i < 3; ++i)
            t.exec(u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, placa, "
                   "codfuncTecnico, codmoeda) values (?, 1, 'S', 'I', 'I', 'S', '2026-12-11', 'XYZ-9K87', 0, 1)"_s,
                   {2000 + i});
    }

private slots:
    void initTestCase()
    {
        // Fonts come first: every width measured below is taken with the fonts installed here.
        QVERIFY2(ui::installFonts(), "no Tahoma and no stand-in for it");
        m_db = std::make_unique<TestDatabase>(u"vt_layout"_s);
        REQUIRE_DB(*m_db);
        seed();
        TestDatabase::writeSysTxtBesideExecutable();
        // Before the promised hour of 23:59:59, so that the time left is shown.
        workshop::setNowProvider([] { return QDateTime(QDate::currentDate(), QTime(14, 20, 15)); });
    }

    // An empty provider is handed back, so the pinned 14:20:15 does not outlive the test.
    void cleanupTestCase() { workshop::setNowProvider({}); }

    // Four cases, named like "1024x768 pt_BR" and "1366x768 C".
    void board_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("locale");
        for (const QSize& s : {QSize(1024, 768), QSize(1366, 768)})
            for (const QString& l : {u"pt_BR"_s, u"C"_s})
                QTest::addRow("%dx%d %s", s.width(), s.height(), qPrintable(l)) << s << l;
    }

    void board()
    {
        QFETCH(QSize, size);
        QFETCH(QString, locale);
        // This is set before the window is built, so dates and numbers are formatted in this
        // locale. It is put back to C at the end of the case.
        QLocale::setDefault(QLocale(locale));
        // Each case gets its own session name, for example "layout_1366_pt_BR".
        workshop::Session session(u"layout_%1_%2"_s.arg(size.width()).arg(locale));
        session.db().setSettings(m_db->settings());
        MainWindow window(session);
        window.resize(size);
        window.show();
        // The board is read in the background: wait until it is in.
        QVERIFY(connectAndWait(window));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // The whole window fits the screen's width.
        QCOMPARE(window.width(), size.width());
        // The window must neither be widened by the resize nor need more width than the screen
        // gives it.
        QVERIFY(window.minimumSizeHint().width() <= size.width());

        ui::BoardGrid* board = window.board();
        data::Dataset& os = session.qryOS();
        QVERIFY(os.recordCount() >= 8);
        const QDateTime now = workshop::now();
        // Checks eight consecutive panels from the first visible one. The seed holds eleven
        // orders, and at least eight are checked to be loaded above.
        for (int row = board->firstVisibleRow(); row < board->firstVisibleRow() + 8; ++row) {
            const QRect panel = board->panelRect(row);
            QVERIFY(panel.width() >= ui::BoardPanelLayout::MinimumWidth);
            // Panels side by side leave the scroll bar alone.
            QVERIFY(panel.right() < board->width() - board->findChild<QScrollBar*>()->width());
            // Items must keep a 2-pixel margin. A panel at (0, 0) sized 300 x 150 leaves a box at
            // (2, 2) sized 296 x 146.
            const QRect box = panel.adjusted(2, 2, -2, -2);
            // With the widest counts line a busy order may have.
            const workshop::OrderCounts busy{12, 10, 12, 13};
            // The items are laid out as the panel would paint them, but with the forced counts, so
            // the widest counts line is measured.
            const QList<ui::BoardPanelItem> items = ui::boardPanelItems(panel, os, row, false, now, &busy);
            QRect band;
            for (const ui::BoardPanelItem& it : items)
                if (it.kind == ui::BoardPanelItem::Kind::Band)
                    band = it.rect;
            QVERIFY(!band.isEmpty());
            // Each pair of items is compared once, since j starts after i. The band is left out of
            // the overlap test because other items are drawn on top of it.
            for (int i = 0; i < items.size(); ++i) {
                const ui::BoardPanelItem& a = items[i];
                const QString what = u"row %1 %2 %3"_s.arg(row).arg(a.name, QDebug::toString(a.rect));
                QVERIFY2(box.contains(a.rect), qPrintable(what + u" outside the panel"_s));
                if (a.kind == ui::BoardPanelItem::Kind::Text) {
                    // A text equal to its full text was not shortened, and its advance in the
                    // item's own font must also fit the item's width.
                    QVERIFY2(a.text == a.fullText, qPrintable(what + u" cut: "_s + a.fullText));
                    QVERIFY2(QFontMetrics(a.font).horizontalAdvance(a.fullText) <= a.rect.width(),
                             qPrintable(what + u" too narrow"_s));
                }
                if (a.kind == ui::BoardPanelItem::Kind::Band)
                    continue;
                // On the band or off it, never across its edge.
                QVERIFY2(band.contains(a.rect) || !band.intersects(a.rect), qPrintable(what + u" across the band"_s));
                for (int j = i + 1; j < items.size(); ++j) {
                    const ui::BoardPanelItem& b = items[j];
                    if (b.kind == ui::BoardPanelItem::Kind::Band)
                        continue;
                    QVERIFY2(!a.rect.intersects(b.rect),
                             qPrintable(what + u" overlaps "_s + b.name + QDebug::toString(b.rect)));
                }
            }
            QStringList names;
            for (const ui::BoardPanelItem& it : items)
                names << it.name;
            // Every field a panel is expected to show must have produced an item.
            for (const QString& n : {u"cliente"_s, u"osgarantia_1"_s, u"status_1"_s, u"numped"_s, u"numchassi"_s,
                                     u"Tecnico"_s, u"dtprevisao"_s, u"HrPrevEntrega"_s, u"TEMPO"_s,
                                     u"concluidos"_s, u"aguardando"_s, u"recusadas"_s})
                QVERIFY2(names.contains(n), qPrintable(n));
        }

        // The waiting list: every title whole and inside the list's view.
        ui::DataGrid* waiting = window.waitingList();
        QHeaderView* header = waiting->horizontalHeader();
        // The last column takes the rest once laid out.
        QTRY_COMPARE(header->offset(), 0);
        QTRY_VERIFY(header->length() <= header->viewport()->width());
        for (int c = 0; c < header->count(); ++c) {
            const QString title = waiting->model()->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(title));
            const int textWidth = header->fontMetrics().horizontalAdvance(title);
            // The title is taken as centred in its section. For a section at 100 that is 80 wide
            // and a title 60 wide, the centre is 140 and the title spans 110 to 170, inside 100 to
            // 180.
            const int centre = header->sectionViewportPosition(c) + header->sectionSize(c) / 2;
            const int visibleRight = std::min(header->sectionViewportPosition(c) + header->sectionSize(c),
                                              header->viewport()->width());
            QVERIFY2(centre + textWidth / 2 <= visibleRight, qPrintable(title + u" off the view"_s));
            QVERIFY2(centre - textWidth / 2 >= std::max(0, header->sectionViewportPosition(c)),
                     qPrintable(title + u" off the view"_s));
        }

        // The screenshots are written beside the executable, named like board-1024x768-C.png.
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        QVERIFY(window.grab().save(
            QDir(folder).filePath(u"board-%1x%2-%3.png"_s.arg(size.width()).arg(size.height()).arg(locale))));
        QLocale::setDefault(QLocale::c());
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
