// The text colours this program adds reach 4.5:1 against what they are drawn
// on: the counts line on the panel, the no-connection banner, and the designed
// texts seen through the veil of a board that is not current. The colours
// the screens were designed with are measured and listed, not judged.
#include "app/MainWindow.h"
#include "app/WallWindow.h"
#include "data/connection/Database.h"
#include "data/rows/Dataset.h"
#include "widgets/BoardPanel.h"
#include "widgets/Veil.h"
#include "workshop/board/BoardRules.h"

#include <QLabel>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The contrast ratio of two opaque colours, from 1 (the same) to 21 (black
// on white), as accessibility guidelines measure it; body text needs 4.5.
double relativeLuminance(const QColor& c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour seen through a translucent one laid over it.
QColor blended(const QColor& under, const QColor& over)
{
    const double a = over.alphaF();
    auto mix = [a](int u, int o) { return int(std::lround(u * (1 - a) + o * a)); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()), mix(under.blue(), over.blue()));
}

} // namespace

Q_DECLARE_METATYPE(workshop::OrderCounts)

class TestContrast : public QObject
{
    Q_OBJECT

    static QColor rgb(quint32 c) { return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff); }

private slots:
    // The measure itself, on known pairs.
    void ratio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("expected");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(0, 0, 128) << QColor(0, 0, 128) << 1.0;
        QTest::newRow("grey 777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(0x77, 0x77, 0x77) << 4.48;
    }

    void ratio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, expected);
        QVERIFY2(std::abs(contrastRatio(a, b) - expected) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
    }

    // Every piece of the counts line a panel can show.
    void countsLine_data()
    {
        QTest::addColumn<workshop::OrderCounts>("counts");
        QTest::newRow("busy") << workshop::OrderCounts{12, 10, 12, 13};
        QTest::newRow("all finished") << workshop::OrderCounts{3, 3, 0, 0};
    }

    void countsLine()
    {
        QFETCH(workshop::OrderCounts, counts);
        data::Database db(u"contrast"_s);
        data::Dataset ds(db);
        const QStringList fields = u"numped cliente status tipopedido osgarantia dtprevisao HrPrevEntrega "
                                   "osgarantia_1 status_1 placa modelo marca numchassi Tecnico dtpedido HrPedido"_s
                                       .split(u' ');
        std::vector<QVector<QVariant>> rows;
        rows.push_back({1, u"ANA"_s, u"I"_s, u"I"_s, u"N"_s, QDate(2030, 1, 1), u"17:00:00"_s, u"NÃO"_s,
                        u"EM INSPEÇÃO"_s, u"ABC1D23"_s, u"UNO"_s, u"FIAT"_s, u"9BW"_s, u"CARLOS"_s,
                        QDate(2026, 12, 1), u"08:00:00"_s});
        ds.adopt(fields, std::move(rows));
        const QList<ui::BoardPanelItem> items = ui::boardPanelItems(QRect(0, 0, 400, 200), ds, 0, false,
                                                                    QDateTime::currentDateTime(), &counts);
        int seen = 0;
        for (const ui::BoardPanelItem& it : items) {
            if (it.name != u"concluidos"_s && it.name != u"aguardando"_s && it.name != u"recusadas"_s)
                continue;
            ++seen;
            const double r = contrastRatio(it.colour, ui::kPanelBackground);
            QVERIFY2(r >= 4.5, qPrintable(u"%1 %2: %3"_s.arg(it.name, it.colour.name()).arg(r)));
        }
        QVERIFY(seen > 0);
    }

    // The banner, on the terminal and on the wall display.
    void banner()
    {
        workshop::Session session(u"contrast_banner"_s);
        MainWindow w(session);
        WallWindow wall(session);
        for (QLabel* banner : {w.banner(), wall.banner()}) {
            const QPalette pal = banner->palette();
            QVERIFY(banner->autoFillBackground());
            const double r = contrastRatio(pal.color(QPalette::WindowText), pal.color(QPalette::Window));
            QVERIFY2(r >= 4.5, qPrintable(QString::number(r)));
        }
    }

    // Through the veil of a board that is not current, the panel's data
    // texts are still read as body text.
    void veiledTexts_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::newRow("navy data") << rgb(workshop::kNavy);
        QTest::newRow("black captions") << rgb(workshop::kBlack);
        QTest::newRow("maroon technician") << rgb(workshop::kMaroon);
    }

    void veiledTexts()
    {
        QFETCH(QColor, text);
        const QColor veil = ui::veilColour();
        const double r = contrastRatio(blended(text, veil), blended(ui::kPanelBackground, veil));
        QVERIFY2(r >= 4.5, qPrintable(QString::number(r)));
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
