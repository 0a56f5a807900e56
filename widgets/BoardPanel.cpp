#include "widgets/BoardPanel.h"

#include "data/Values.h"
#include "widgets/PictureFileCache.h"
#include "widgets/Pictures.h"
#include "workshop/BoardRules.h"
#include "workshop/TextHelpers.h"

#include <QLocale>
#include <QPainter>

namespace ui {

namespace {

QColor rgb(quint32 c)
{
    return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
}

QFont tahoma(int px, bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QString dateText(const QVariant& v)
{
    const QDate d = data::dateValue(v);
    return d.isValid() ? QLocale().toString(d, workshop::regionalShortDateFormat(QLocale())) : QString();
}

QString timeText(const QVariant& v)
{
    const QTime t = data::timeValue(v);
    return t.isValid() ? QLocale().toString(t, workshop::regionalLongTimeFormat(QLocale())) : QString();
}

// Label in bold black, value after it in the given colour; returns the x after.
void pair(QPainter& p, int x, int y, const QString& label, const QString& value, const QColor& valueColour,
          int valueWidth, bool valueBold = false)
{
    p.setFont(tahoma(11, true));
    p.setPen(Qt::black);
    const int lw = p.fontMetrics().horizontalAdvance(label) + 4;
    p.drawText(QPoint(x, y), label);
    p.setFont(tahoma(11, valueBold));
    p.setPen(valueColour);
    p.drawText(QRect(x + lw, y - 11, valueWidth, 14), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(value, Qt::ElideRight, valueWidth));
}

} // namespace

QRect BoardPanelLayout::actionRect(const QRect& panel, int which)
{
    const int size = 30;
    const int right = panel.right() - 8;
    const int x = right - (3 - which) * (size + 4) + 4;
    return QRect(x, panel.top() + 80, size, size);
}

void paintBoardPanel(QPainter& p, const QRect& panel, const data::Dataset& ds, int row, bool current,
                     const QDateTime& now, const QString& pictureFolder)
{
    p.save();
    p.setClipRect(panel);
    const QRect box = panel.adjusted(2, 2, -2, -2);
    p.setPen(QPen(current ? QColor(0, 0, 128) : QColor(160, 160, 160), current ? 2 : 1));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(box);

    auto text = [&](const char* field) { return ds.asString(row, QString::fromLatin1(field)); };
    const QColor navy = rgb(workshop::kNavy);

    // Status picture: the last applicable rule whose file exists; the design
    // car when none does.
    const QRect pic(box.left() + 4, box.top() + 4, 105, 105);
    // Decoded once and kept; a changed file is picked up within a second.
    PictureFileCache& pictures = PictureFileCache::instance();
    const QString file = workshop::statusPictureFile(text("status"), text("tipopedido"), text("osgarantia"),
                                                     pictureFolder,
                                                     [&](const QString& f) { return pictures.exists(f); });
    QPixmap pm;
    if (!file.isEmpty())
        pm = pictures.picture(file);
    if (pm.isNull())
        pm = drawPicture(Picture::DesignCar, 105);
    p.drawPixmap(pic, pm);

    const int x = pic.right() + 8;
    const int rightX = box.right() - 110;
    const int valueW = std::max(60, rightX - x - 70);

    // Client, red on the current panel.
    p.setFont(tahoma(11, true));
    p.setPen(Qt::black);
    p.drawText(QPoint(x, box.top() + 14), QStringLiteral("CLIENTE"));
    p.setFont(tahoma(11, true));
    p.setPen(current ? QColor(255, 0, 0) : QColor(0, 0, 0));
    p.drawText(QRect(x, box.top() + 16, box.right() - x - 6, 14), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text("cliente"), Qt::ElideRight, box.right() - x - 6));

    // Strip and remaining time.
    const workshop::RemainingTime rt = workshop::remainingTime(
        data::dateValue(ds.value(row, QStringLiteral("dtprevisao"))),
        data::timeValue(ds.value(row, QStringLiteral("HrPrevEntrega"))), now,
        workshop::regionalLongTimeFormat(QLocale()));
    quint32 stripColour = workshop::kStripGreen;
    if (rt.strip == workshop::Strip::Orange)
        stripColour = workshop::kStripOrange;
    else if (rt.strip == workshop::Strip::Red)
        stripColour = workshop::kStripRed;
    p.fillRect(QRect(x, box.top() + 32, 150, 20), rgb(stripColour));

    // Right-hand column: warranty and status text.
    pair(p, rightX, box.top() + 44, QStringLiteral("GARANTIA"), text("osgarantia_1"), navy, 50);
    p.setFont(tahoma(11, true));
    p.setPen(rgb(workshop::kDarkRed));
    p.drawText(QRect(rightX, box.top() + 48, box.right() - rightX - 4, 16), Qt::AlignLeft | Qt::AlignVCenter,
               text("status_1"));
    pair(p, rightX, box.top() + 74, QStringLiteral("O.S."), text("numped"), navy, 70);

    int y = box.top() + 66;
    pair(p, x, y, QStringLiteral("PLACA"), text("placa"), navy, valueW);
    y += 14;
    pair(p, x, y, QStringLiteral("MODELO"), text("modelo"), navy, valueW);
    y += 14;
    pair(p, x, y, QStringLiteral("MARCA"), text("marca"), navy, valueW);
    y += 14;
    pair(p, x, y, QStringLiteral("CHASSI"), text("numchassi"), navy, valueW);
    y += 14;
    pair(p, x, y, QStringLiteral("TECNICO"), text("Tecnico"), rgb(workshop::kMaroon), valueW);

    // The three action pictures.
    p.drawPixmap(BoardPanelLayout::actionRect(panel, 0), drawPicture(Picture::Problems, 30));
    p.drawPixmap(BoardPanelLayout::actionRect(panel, 1), drawPicture(Picture::OnHold, 30));
    p.drawPixmap(BoardPanelLayout::actionRect(panel, 2), drawPicture(Picture::TakeOver, 30));

    // Date band.
    const QRect band(box.left() + 1, box.bottom() - 30, box.width() - 2, 30);
    p.fillRect(band, QColor(236, 233, 216));
    const int by1 = band.top() + 12, by2 = band.top() + 26;
    const int bw = band.width() / 3;
    pair(p, band.left() + 4, by1, QStringLiteral("DT. ENTRADA"), dateText(ds.value(row, QStringLiteral("dtpedido"))),
         navy, 80);
    pair(p, band.left() + 4, by2, QStringLiteral("HR. ENTRADA"), timeText(ds.value(row, QStringLiteral("HrPedido"))),
         navy, 80);
    pair(p, band.left() + bw + 10, by1, QStringLiteral("DT. PREVISÃO"),
         dateText(ds.value(row, QStringLiteral("dtprevisao"))), navy, 80);
    pair(p, band.left() + bw + 10, by2, QStringLiteral("HR. PREVISÃO"),
         timeText(ds.value(row, QStringLiteral("HrPrevEntrega"))), navy, 80);
    p.setFont(tahoma(11, true));
    p.setPen(Qt::black);
    p.drawText(QPoint(band.right() - 90, by1), QStringLiteral("TEMPO"));
    if (rt.timeShown) {
        p.setPen(QColor(255, 0, 0));
        p.drawText(QPoint(band.right() - 90, by2), rt.text);
    }
    p.restore();
}

} // namespace ui
