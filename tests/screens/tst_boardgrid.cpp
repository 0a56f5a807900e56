// The board grid's painting and scrolling without a server: rows are handed
// to its dataset as a background refresh does.
#include "data/Database.h"
#include "data/Dataset.h"
#include "widgets/BoardGrid.h"
#include "widgets/BoardPanel.h"
#include "workshop/BoardRules.h"
#include "workshop/Clock.h"
#include "widgets/PictureFileCache.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

Q_DECLARE_METATYPE(workshop::OrderCounts)

using namespace Qt::StringLiterals;

class TestBoardGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<data::Database> m_db;
    std::unique_ptr<data::Dataset> m_ds;
    std::unique_ptr<ui::BoardGrid> m_grid;

    void fill(int count, const QString& status)
    {
        // The fields a panel shows.
        const QStringList fields = QStringLiteral("numped cliente status tipopedido osgarantia dtprevisao HrPrevEntrega "
                                                  "osgarantia_1 status_1 placa modelo marca numchassi Tecnico dtpedido HrPedido")
                                       .split(u' ');
        std::vector<QVector<QVariant>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({i + 1, QStringLiteral("Cliente %1").arg(i), status, QStringLiteral("I"), QStringLiteral("N"),
                            QDate(2030, 1, 1), QStringLiteral("17:00:00"), QStringLiteral("NÃO"),
                            QStringLiteral("EM INSPEÇÃO"), QStringLiteral("ABC1D23"), QStringLiteral("UNO"),
                            QStringLiteral("FIAT"), QStringLiteral("9BW"), QStringLiteral("CARLOS"), QDate(2026, 12, 1),
                            QStringLiteral("08:00:00")});
        m_ds->adopt(fields, std::move(rows));
    }

    void wheel(int delta)
    {
        const QPointF pos(50, 50);
        QWheelEvent e(pos, m_grid->mapToGlobal(pos), QPoint(0, 0), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_grid.get(), &e);
    }

    QScrollBar* scroll() const { return m_grid->findChild<QScrollBar*>(); }

private slots:
    void init()
    {
        m_db = std::make_unique<data::Database>(QStringLiteral("boardgrid"));
        m_ds = std::make_unique<data::Dataset>(*m_db);
        m_ds->setKeyField(QStringLiteral("numped"));
        m_grid = std::make_unique<ui::BoardGrid>(m_ds.get());
        m_grid->resize(740, 600);
        fill(40, QStringLiteral("I"));
    }

    void cleanup()
    {
        m_grid.reset();
        m_ds.reset();
        m_db.reset();
    }

    // Parts of a notch add up; a whole notch is one line; nothing is lost
    // when the direction turns.
    void wheelParts_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("line");
        QTest::newRow("one notch down") << QList<int>{-120} << 1;
        QTest::newRow("three thirds of a notch") << QList<int>{-40, -40, -40} << 1;
        QTest::newRow("two thirds: not yet") << QList<int>{-40, -40} << 0;
        QTest::newRow("touchpad steps") << QList<int>{-15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15} << 2;
        QTest::newRow("high-resolution wheel") << QList<int>{-24, -24, -24, -24, -24, -24, -24, -24, -24, -24} << 2;
        QTest::newRow("down then back up") << QList<int>{-120, -120, -60, 60, 120} << 1;
    }

    void wheelParts()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(int, line);
        QCOMPARE(scroll()->value(), 0);
        for (int d : deltas)
            wheel(d);
        QCOMPARE(scroll()->value(), line);
    }

    // The line of what holds an order up: which pieces, their texts and
    // colours, placed under the technician and above the band without
    // touching anything else of the panel.
    void countsLine_data()
    {
        QTest::addColumn<workshop::OrderCounts>("counts");
        QTest::addColumn<QStringList>("pieces"); // name=text
        QTest::addColumn<QList<QColor>>("colours");
        const QColor navy(0, 0, 128), green(0, 128, 0), orange(0xF8, 0x86, 0x07), red(255, 0, 0);
        QTest::newRow("nothing to say") << workshop::OrderCounts{} << QStringList{} << QList<QColor>{};
        QTest::newRow("some finished") << workshop::OrderCounts{3, 2, 0, 0} << QStringList{u"concluidos=2/3 concluídos"_s}
                                       << QList<QColor>{navy};
        QTest::newRow("all finished") << workshop::OrderCounts{3, 3, 0, 0} << QStringList{u"concluidos=3/3 concluídos"_s}
                                      << QList<QColor>{green};
        QTest::newRow("one waiting") << workshop::OrderCounts{2, 0, 1, 0}
                                     << QStringList{u"concluidos=0/2 concluídos"_s, u"aguardando=1 peça aguardando"_s}
                                     << QList<QColor>{navy, orange};
        QTest::newRow("refused without problems") << workshop::OrderCounts{0, 0, 0, 2}
                                                  << QStringList{u"recusadas=2 peças recusadas"_s} << QList<QColor>{red};
        QTest::newRow("everything, wide figures")
            << workshop::OrderCounts{12, 10, 12, 13}
            << QStringList{u"concluidos=10/12 concluídos"_s, u"aguardando=12 peças aguardando"_s, u"recusadas=13 peças recusadas"_s}
            << QList<QColor>{navy, orange, red};
    }

    void countsLine()
    {
        QFETCH(workshop::OrderCounts, counts);
        QFETCH(QStringList, pieces);
        QFETCH(QList<QColor>, colours);
        // Four panels down a board of 768 less the window's header: room for
        // the line under the technician.
        m_grid->resize(740, 680);
        const QRect panel = m_grid->panelRect(1);
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
        const QList<ui::BoardPanelItem> without = ui::boardPanelItems(panel, *m_ds, 1, false, now);
        const QList<ui::BoardPanelItem> with = ui::boardPanelItems(panel, *m_ds, 1, false, now, &counts);
        // The panel's own elements stay where they were.
        QCOMPARE(with.size(), without.size() + pieces.size());
        for (int i = 0; i < without.size(); ++i) {
            QCOMPARE(with[i].name, without[i].name);
            QCOMPARE(with[i].rect, without[i].rect);
        }
        QRect band, tecnico;
        for (const ui::BoardPanelItem& it : without) {
            if (it.kind == ui::BoardPanelItem::Kind::Band)
                band = it.rect;
            if (it.name == QLatin1String("Tecnico"))
                tecnico = it.rect;
        }
        const QRect box = panel.adjusted(2, 2, -2, -2);
        for (int i = 0; i < pieces.size(); ++i) {
            const ui::BoardPanelItem& it = with[without.size() + i];
            // The requests' pieces may drop the word "peça(s)" to fit.
            QString shortForm = pieces[i];
            shortForm.replace(u" peças "_s, u" "_s).replace(u" peça "_s, u" "_s);
            QVERIFY2(it.name + u'=' + it.text == pieces[i] || it.name + u'=' + it.text == shortForm,
                     qPrintable(it.name + u'=' + it.text));
            QCOMPARE(it.text, it.fullText);
            QCOMPARE(it.colour, colours[i]);
            QVERIFY(box.contains(it.rect));
            QVERIFY(it.rect.top() > tecnico.bottom());
            QVERIFY(it.rect.bottom() < band.top());
            for (const ui::BoardPanelItem& other : with)
                if (&other != &it)
                    QVERIFY2(!other.rect.intersects(it.rect), qPrintable(other.name));
        }

        // On the grid: only the panel of the order the counts are for gets
        // the line.
        m_grid->setCounts({{2, counts}});
        workshop::setNowProvider([now] { return now; });
        const QImage shown = m_grid->grab().toImage();
        workshop::setNowProvider({});
        // Pixels of text in colour c on the panel's background, smoothed
        // edges included: on the line from the background to c, at least
        // halfway to c.
        const QColor background(250, 250, 250);
        auto colouredPixels = [&](const QRect& r, const QColor& c) {
            int n = 0;
            const int dr = c.red() - background.red(), dg = c.green() - background.green(),
                      db = c.blue() - background.blue();
            const int span = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor px = shown.pixelColor(x, y);
                    const double t = std::abs(dr) == span ? double(px.red() - background.red()) / dr
                        : std::abs(dg) == span            ? double(px.green() - background.green()) / dg
                                                          : double(px.blue() - background.blue()) / db;
                    if (t < 0.5 || t > 1.05)
                        continue;
                    const bool onLine = std::abs(px.red() - (background.red() + t * dr)) < 24
                        && std::abs(px.green() - (background.green() + t * dg)) < 24
                        && std::abs(px.blue() - (background.blue() + t * db)) < 24;
                    n += onLine;
                }
            return n;
        };
        const QPoint toFirst = m_grid->panelRect(0).topLeft() - panel.topLeft();
        for (int i = 0; i < pieces.size(); ++i) {
            const QRect r = with[without.size() + i].rect;
            QVERIFY2(colouredPixels(r, colours[i]) > 0, qPrintable(pieces[i]));
            QCOMPARE(colouredPixels(r.translated(toFirst), colours[i]), 0);
        }
    }

    // A panel at its smallest height has no free line: no counts are drawn
    // rather than covering the band.
    void countsLineLeftOutWhenNoRoom()
    {
        m_grid->resize(740, 4 * ui::BoardPanelLayout::MinimumHeight);
        const workshop::OrderCounts counts{3, 1, 2, 1};
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
        const QRect panel = m_grid->panelRect(0);
        QCOMPARE(panel.height(), ui::BoardPanelLayout::MinimumHeight);
        QCOMPARE(ui::boardPanelItems(panel, *m_ds, 0, false, now, &counts).size(),
                 ui::boardPanelItems(panel, *m_ds, 0, false, now).size());
    }

    // The status picture file is decoded once, however often the panels are
    // painted, and again only after it changed.
    void statusPictureDecodedOnce()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("EmInspecao.png"));
        QImage red(20, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(file));
        qputenv("VANTOREL_IMAGES", dir.path().toLocal8Bit());
        ui::PictureFileCache& cache = ui::PictureFileCache::instance();
        const int before = cache.decodes();
        for (int i = 0; i < 10; ++i)
            m_grid->grab();
        QCOMPARE(cache.decodes(), before + 1);
        const QImage shown = m_grid->grab().toImage();
        QCOMPARE(shown.pixelColor(m_grid->panelRect(0).topLeft() + QPoint(40, 40)), QColor(Qt::red));

        QImage blue(24, 24, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QTest::qWait(ui::PictureFileCache::RecheckMs + 50);
        QVERIFY(blue.save(file));
        QTRY_COMPARE_WITH_TIMEOUT(m_grid->grab().toImage().pixelColor(m_grid->panelRect(0).topLeft() + QPoint(40, 40)),
                                  QColor(Qt::blue), 3000);
        QCOMPARE(cache.decodes(), before + 2);
        qunsetenv("VANTOREL_IMAGES");
    }
};

QTEST_MAIN(TestBoardGrid)
#include "tst_boardgrid.moc"
