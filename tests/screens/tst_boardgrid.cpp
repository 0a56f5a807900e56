// The board grid's painting and scrolling without a server: rows are handed
// to its dataset as a background refresh does.
#include "data/Database.h"
#include "data/Dataset.h"
#include "widgets/BoardGrid.h"
#include "widgets/PictureFileCache.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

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
