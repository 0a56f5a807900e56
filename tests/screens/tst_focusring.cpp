// Where the keyboard is, read back from the painting: a focused button, check
// box or choice list carries a thick black ring with a white line inside it,
// which it does not carry without the focus; a list's current row carries
// that ring while the list has the keyboard and a quieter one otherwise, and
// the ring follows the row the keys move to.
#include "data/connection/Database.h"
#include "data/rows/Dataset.h"
#include "widgets/DataGrid.h"
#include "widgets/FocusRing.h"
#include "widgets/GlowButton.h"
#include "widgets/Pictures.h"
#include "widgets/ProblemPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

bool isBlack(const QColor& c)
{
    return c.red() < 48 && c.green() < 48 && c.blue() < 48;
}

bool isWhite(const QColor& c)
{
    return c.red() > 224 && c.green() > 224 && c.blue() > 224;
}

// The pixels of the band `from` to `to` pixels in from r's edges.
QList<QPoint> band(const QRect& r, int from, int to)
{
    QList<QPoint> out;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int in = std::min({x - r.left(), r.right() - x, y - r.top(), r.bottom() - y});
            if (in >= from && in < to)
                out << QPoint(x, y);
        }
    return out;
}

// The share of the points that pass, in percent.
int share(const QImage& image, const QList<QPoint>& points, bool (*test)(const QColor&))
{
    if (points.isEmpty())
        return 0;
    int n = 0;
    for (const QPoint& p : points)
        n += test(image.pixelColor(p)) ? 1 : 0;
    return int(n * 100 / points.size());
}

// A window with the control and a text box to take the focus away.
struct Host
{
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    QWidget* control = nullptr;

    explicit Host(QWidget* c)
        : control(c)
    {
        auto* layout = new QHBoxLayout(&window);
        c->setParent(&window);
        layout->addWidget(c);
        layout->addWidget(other);
        window.resize(420, 260);
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // The control as painted with and without the keyboard.
    QImage paintedWith(bool focus)
    {
        (focus ? control : static_cast<QWidget*>(other))->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        return control->grab().toImage();
    }
};

using Make = std::function<QWidget*()>;

} // namespace

Q_DECLARE_METATYPE(Make)

class TestFocusRing : public QObject
{
    Q_OBJECT

    std::unique_ptr<data::Database> m_db;
    std::unique_ptr<data::Dataset> m_ds;

private slots:
    void initTestCase()
    {
        // As the program does at its start.
        ui::installFocusStyle();
        QVERIFY(qobject_cast<ui::FocusStyle*>(QApplication::style()));
        ui::installFocusStyle();
        QVERIFY(qobject_cast<ui::FocusStyle*>(QApplication::style()));
        m_db = std::make_unique<data::Database>(u"focusring"_s);
        m_ds = std::make_unique<data::Dataset>(*m_db);
        m_ds->setKeyField(u"codigo"_s);
        std::vector<QVector<QVariant>> rows;
        for (int i = 0; i < 6; ++i)
            rows.push_back({i + 1, 100 + i, u"RODA %1"_s.arg(i + 1)});
        m_ds->adopt({u"codigo"_s, u"codproblema"_s, u"descricao"_s}, std::move(rows));
    }

    void cleanupTestCase()
    {
        m_ds.reset();
        m_db.reset();
    }

    void controlsCarryTheRing_data()
    {
        QTest::addColumn<Make>("make");
        QTest::newRow("picture button") << Make([] {
            const QIcon icon(ui::drawPicture(ui::Picture::Exit, 32));
            auto* b = new ui::GlowButton(u"Sair [ESC]"_s, icon, icon);
            b->setFixedSize(109, 35);
            return b;
        });
        QTest::newRow("push button") << Make([] {
            auto* b = new QPushButton(u"PAUSAR"_s);
            b->setFixedSize(90, 28);
            return b;
        });
        QTest::newRow("check box") << Make([] { return new QCheckBox(u"SOMENTE COM ESTOQUE"_s); });
        QTest::newRow("choice list") << Make([] {
            auto* c = new QComboBox;
            c->addItems({u"ALMOÇO"_s, u"FIM DO EXPEDIENTE"_s});
            return c;
        });
    }

    // The band along the control's edges: black all round with the focus,
    // a white line inside it; without the focus, mostly not black.
    void controlsCarryTheRing()
    {
        QFETCH(Make, make);
        Host host(make());
        QVERIFY(host.show());
        const QImage without = host.paintedWith(false);
        QVERIFY(!host.control->hasFocus());
        const QImage with = host.paintedWith(true);
        QVERIFY(host.control->hasFocus());
        QCOMPARE(with.size(), without.size());

        const QRect all = with.rect();
        const QList<QPoint> black = band(all, 0, ui::FocusRing::Black);
        const QList<QPoint> white = band(all, ui::FocusRing::Black, ui::FocusRing::Width);
        QCOMPARE(share(with, black, isBlack), 100);
        QCOMPARE(share(with, white, isWhite), 100);
        const int before = share(without, black, isBlack);
        QVERIFY2(before < 50, qPrintable(QString::number(before)));
        // Inside the ring the control is drawn as before: the ring adds to
        // the painting, it does not replace it.
        const QRect inside = all.adjusted(ui::FocusRing::Width + 2, ui::FocusRing::Width + 2,
                                          -ui::FocusRing::Width - 2, -ui::FocusRing::Width - 2);
        int same = 0;
        for (const QPoint& p : band(inside, 0, 1 << 16))
            same += with.pixelColor(p) == without.pixelColor(p) ? 1 : 0;
        QVERIFY(same > 0);
    }

    void currentRowCarriesTheRing_data()
    {
        QTest::addColumn<bool>("panels");
        QTest::newRow("data grid") << false;
        QTest::newRow("problem panels") << true;
    }

    // The current row's ring, read from the list's painting: the full ring
    // with the keyboard, the quiet one (its outer line alone black) without;
    // no other row is ringed; the ring follows the key Down.
    void currentRowCarriesTheRing()
    {
        QFETCH(bool, panels);
        QAbstractItemView* view = nullptr;
        if (panels)
            view = new ui::ProblemPanels(m_ds.get());
        else
            view = new ui::DataGrid(m_ds.get(), {{u"codigo"_s, u"CÓDIGO"_s, 60}, {u"descricao"_s, u"DESCRIÇÃO"_s, 200}});
        Host host(view);
        QVERIFY(host.show());
        m_ds->setCurrentIndex(1);
        QCOMPARE(view->currentIndex().row(), 1);

        auto rowRect = [&](int row) {
            QRect r;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                r = r.united(view->visualRect(view->model()->index(row, c)));
            if (panels)
                r.adjust(1, 1, -1, -1); // the panel's own frame line is outside the ring
            // Ringed where it is seen.
            r = r.intersected(QRect(0, r.top(), view->viewport()->width(), r.height()));
            return r.translated(view->viewport()->mapTo(view, QPoint(0, 0)));
        };

        const QImage without = host.paintedWith(false);
        const QImage with = host.paintedWith(true);
        const QRect current = rowRect(1);
        QVERIFY(!current.isEmpty());
        const QList<QPoint> outer = band(current, 0, 1);
        const QList<QPoint> thick = band(current, 1, ui::FocusRing::Black);
        const QList<QPoint> white = band(current, ui::FocusRing::Black, ui::FocusRing::Width);
        QCOMPARE(share(with, outer, isBlack), 100);
        QCOMPARE(share(with, thick, isBlack), 100);
        QCOMPARE(share(with, white, isWhite), 100);
        // Without the keyboard: the quiet ring, its outer line and no band.
        QCOMPARE(share(without, outer, isBlack), 100);
        QVERIFY2(share(without, thick, isBlack) < 50, qPrintable(QString::number(share(without, thick, isBlack))));
        // Another row carries no ring.
        QVERIFY(share(with, band(rowRect(3), 1, ui::FocusRing::Black), isBlack) < 50);

        // The keys move the ring with the current row.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(m_ds->currentIndex(), 2);
        const QImage moved = view->grab().toImage();
        QCOMPARE(share(moved, band(rowRect(2), 1, ui::FocusRing::Black), isBlack), 100);
        QVERIFY(share(moved, band(rowRect(1), 1, ui::FocusRing::Black), isBlack) < 50);
    }
};

QTEST_MAIN(TestFocusRing)
#include "tst_focusring.moc"
