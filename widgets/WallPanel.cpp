#include "widgets/WallPanel.h"

#include "data/rows/Values.h"
#include "widgets/Fonts.h"
#include "widgets/PictureFileCache.h"
#include "widgets/Pictures.h"
#include "workshop/board/BoardRules.h"
#include "workshop/TextHelpers.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace ui {

int WallPanelLayout::largeTextFor(const QSize& panel)
{
    return std::max(1, int(std::min(panel.width() / WidthPerPixel, panel.height() / HeightPerPixel)));
}

namespace {

QColor rgb(quint32 c)
{
    return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
}

int advance(const QFont& f, const QString& s)
{
    return int(std::ceil(QFontMetricsF(f).horizontalAdvance(s)));
}

// The height of a line of text in a font of that many pixels.
int lineHeight(int pixels)
{
    return int(std::ceil(pixels * 1.25));
}

class WallBuilder
{
public:
    QList<BoardPanelItem> items;

    // A text in [r.left, r.right]; elided only when the whole does not fit.
    QRect text(const QString& name, const QRect& r, const QString& s, const QFont& f, const QColor& c)
    {
        BoardPanelItem it;
        it.kind = BoardPanelItem::Kind::Text;
        it.name = name;
        it.fullText = s;
        const int w = advance(f, s);
        it.rect = QRect(r.left(), r.top(), std::max(0, std::min(w, r.width())), r.height());
        it.text = w <= r.width() ? s : QFontMetrics(f).elidedText(s, Qt::ElideRight, std::max(0, r.width()));
        it.font = f;
        it.colour = c;
        items << it;
        return it.rect;
    }

    // A small bold caption and its value after it on one line.
    void pair(const QString& caption, const QString& field, int x, int y, int right, int height, int captionPixels,
              const QString& value, int valuePixels, bool valueBold, const QColor& colour)
    {
        const QFont cf = tahoma(captionPixels, true);
        const QRect c = text(caption, QRect(x, y, advance(cf, caption), height), caption, cf, Qt::black);
        const int vx = c.right() + 1 + std::max(3, valuePixels / 3);
        text(field, QRect(vx, y, right - vx, height), value, tahoma(valuePixels, valueBold), colour);
    }
};

QString dateText(const QVariant& v, const QString& format)
{
    const QDate d = data::dateValue(v);
    return d.isValid() ? QLocale().toString(d, format) : QString();
}

} // namespace

QList<BoardPanelItem> wallPanelItems(const QRect& panel, int large, const data::Dataset& ds, int row,
                                     const QDateTime& now, const workshop::OrderCounts* counts)
{
    const int medium = WallPanelLayout::mediumText(large);
    const int small = WallPanelLayout::smallText(large);
    const QColor navy = rgb(workshop::kNavy);
    auto field = [&](const char* name) { return ds.asString(row, QString::fromLatin1(name)); };
    WallBuilder b;

    const int gap = std::max(3, large / 8);
    const int pad = std::max(4, large / 4);
    const QRect box = panel.adjusted(gap, gap, -gap, -gap);
    BoardPanelItem face;
    face.kind = BoardPanelItem::Kind::Band;
    face.name = QStringLiteral("face");
    face.rect = box;
    face.colour = kPanelBackground;
    b.items << face;

    // The strip's colour down the whole left edge: seen before anything is read.
    const QDate promisedDate = data::dateValue(ds.value(row, QStringLiteral("dtprevisao")));
    const workshop::RemainingTime rt
        = workshop::remainingTime(promisedDate, data::timeValue(ds.value(row, QStringLiteral("HrPrevEntrega"))), now,
                                  workshop::regionalLongTimeFormat(QLocale()));
    BoardPanelItem bar;
    bar.kind = BoardPanelItem::Kind::Strip;
    bar.name = rt.strip == workshop::Strip::Green    ? QStringLiteral("pnlGreen")
        : rt.strip == workshop::Strip::Orange ? QStringLiteral("pnlOrange")
                                              : QStringLiteral("pnlRed");
    bar.colour = rgb(rt.strip == workshop::Strip::Green    ? workshop::kStripGreen
                         : rt.strip == workshop::Strip::Orange ? workshop::kStripOrange
                                                               : workshop::kStripRed);
    bar.rect = QRect(box.left(), box.top(), std::max(8, large / 3), box.height());
    b.items << bar;

    const int left = bar.rect.right() + 1 + pad;
    const int right = box.right() + 1 - pad; // first pixel past the texts
    int y = box.top() + pad;

    // The order and its status.
    const QFont mediumBold = tahoma(medium, true);
    const QRect os = b.text(QStringLiteral("numped"), QRect(left, y, right - left, lineHeight(medium)),
                            QStringLiteral("O.S. ") + field("numped"), mediumBold, navy);
    const QString status = field("status_1");
    const int statusLeft = std::max(os.right() + 1 + pad, right - advance(mediumBold, status));
    b.text(QStringLiteral("status_1"), QRect(statusLeft, y, right - statusLeft, lineHeight(medium)), status,
           mediumBold, rgb(workshop::kDarkRed));
    y += lineHeight(medium);

    // The plate and the time left, the largest texts, each under a caption.
    // A later day shows no time left: the promised day stands in its place.
    const QFont largeBold = tahoma(large, true);
    const QFont captionFont = tahoma(small, true);
    const QString timeText = rt.timeShown ? rt.text : dateText(ds.value(row, QStringLiteral("dtprevisao")),
                                                               QStringLiteral("dd/MM"));
    const QString timeCaption = rt.timeShown ? QStringLiteral("TEMPO") : QStringLiteral("PREVISÃO");
    const int timeWidth = std::max(advance(largeBold, timeText), advance(captionFont, timeCaption));
    const int timeLeft = std::max(left + (right - left) / 2, right - timeWidth);
    b.text(QStringLiteral("PLACA"), QRect(left, y, timeLeft - left, lineHeight(small)), QStringLiteral("PLACA"),
           captionFont, Qt::black);
    b.text(timeCaption, QRect(timeLeft, y, right - timeLeft, lineHeight(small)), timeCaption, captionFont, Qt::black);
    y += lineHeight(small);
    b.text(QStringLiteral("placa"), QRect(left, y, timeLeft - pad - left, lineHeight(large)), field("placa"),
           largeBold, navy);
    const QColor timeColour = !rt.timeShown ? navy : rt.strip == workshop::Strip::Orange ? kPendingText : kRefusedText;
    b.text(rt.timeShown ? QStringLiteral("lblResta") : QStringLiteral("previsao"),
           QRect(timeLeft, y, right - timeLeft, lineHeight(large)), timeText, largeBold, timeColour);
    y += lineHeight(large) + large / 8;

    // The last line, kept to the panel's bottom: the promised moment and
    // the warranty, in the small text.
    const int bottomTop = box.bottom() + 1 - pad - lineHeight(small);
    // The status picture to the right of the vehicle, the client and the
    // technician, as high as their three lines, when there is room for one
    // worth seeing.
    int textRight = right;
    const int side = std::min({3 * lineHeight(medium), bottomTop - y, (right - left) / 4});
    if (side >= 2 * medium) {
        BoardPanelItem pic;
        pic.kind = BoardPanelItem::Kind::StatusPicture;
        pic.name = QStringLiteral("Image1");
        pic.rect = QRect(right - side, y, side, side);
        b.items << pic;
        textRight = pic.rect.left() - pad;
    }

    // The vehicle, the client and the technician.
    QStringList vehicle;
    for (const char* name : {"modelo", "marca"})
        if (!field(name).trimmed().isEmpty())
            vehicle << field(name).trimmed();
    b.text(QStringLiteral("modelo"), QRect(left, y, textRight - left, lineHeight(medium)), vehicle.join(u' '),
           tahoma(medium, false), navy);
    y += lineHeight(medium);
    b.pair(QStringLiteral("CLIENTE"), QStringLiteral("cliente"), left, y, textRight, lineHeight(medium), small,
           field("cliente"), medium, true, Qt::black);
    y += lineHeight(medium);
    b.pair(QStringLiteral("TECNICO"), QStringLiteral("Tecnico"), left, y, textRight, lineHeight(medium), small,
           field("Tecnico"), medium, true, rgb(workshop::kMaroon));
    y += lineHeight(medium);

    // What holds the order up, as the terminal's panel says it; shortened
    // like there when the whole does not fit, left out when even that does
    // not.
    if (counts && y + lineHeight(medium) <= bottomTop) {
        struct Piece
        {
            const char* name;
            QString text;
            QColor colour;
            bool bold;
        };
        QList<Piece> pieces;
        const bool allFinished = counts->problems > 0 && counts->finished == counts->problems;
        for (const Piece& piece : {Piece{"concluidos", workshop::finishedText(*counts),
                                         allFinished ? rgb(workshop::kStripGreen) : navy, false},
                                   Piece{"aguardando", workshop::pendingText(*counts), kPendingText, true},
                                   Piece{"recusadas", workshop::refusedText(*counts), kRefusedText, true},
                                   Piece{"pausado", workshop::pausedText(*counts), navy, true}})
            if (!piece.text.isEmpty())
                pieces << piece;
        // Whole in the medium text, then without the word "peça(s)", then
        // the same two in the small text.
        int pixels = medium;
        auto spacing = [&] { return pixels * 2 / 3; };
        auto lineWidth = [&] {
            int width = 0;
            for (const Piece& piece : pieces)
                width += advance(tahoma(pixels, piece.bold), piece.text);
            return width + (int(pieces.size()) - 1) * spacing();
        };
        auto shorten = [&] {
            for (Piece& piece : pieces)
                if (piece.bold)
                    piece.text.replace(QStringLiteral(" peças "), QStringLiteral(" "))
                        .replace(QStringLiteral(" peça "), QStringLiteral(" "));
        };
        if (left + lineWidth() > right)
            shorten();
        if (left + lineWidth() > right) {
            pixels = small;
            for (Piece& piece : pieces)
                piece.text = (piece.name == QLatin1String("concluidos")   ? workshop::finishedText(*counts)
                                  : piece.name == QLatin1String("aguardando") ? workshop::pendingText(*counts)
                                  : piece.name == QLatin1String("recusadas")  ? workshop::refusedText(*counts)
                                                                              : workshop::pausedText(*counts));
            if (left + lineWidth() > right)
                shorten();
        }
        if (!pieces.isEmpty() && left + lineWidth() <= right) {
            int x = left;
            for (const Piece& piece : pieces) {
                const QFont f = tahoma(pixels, piece.bold);
                const QRect r = b.text(QString::fromLatin1(piece.name),
                                       QRect(x, y, advance(f, piece.text), lineHeight(medium)), piece.text, f,
                                       piece.colour);
                x = r.right() + 1 + spacing();
            }
        }
    }

    const QTime promisedTime = data::timeValue(ds.value(row, QStringLiteral("HrPrevEntrega")));
    const QString promised
        = QStringList{dateText(ds.value(row, QStringLiteral("dtprevisao")), workshop::regionalShortDateFormat(QLocale())),
                      promisedTime.isValid() ? QLocale().toString(promisedTime, QStringLiteral("HH:mm")) : QString()}
              .join(u' ')
              .trimmed();
    b.pair(QStringLiteral("PREVISÃO"), QStringLiteral("dtprevisao"), left, bottomTop, right, lineHeight(small),
           small, promised, small, false, navy);
    const int warrantyLeft = b.items.last().rect.right() + 1 + 2 * small;
    const QString warranty = field("osgarantia_1");
    if (warrantyLeft + advance(captionFont, QStringLiteral("GARANTIA")) + small + advance(tahoma(small), warranty)
        <= right)
        b.pair(QStringLiteral("GARANTIA"), QStringLiteral("osgarantia_1"), warrantyLeft, bottomTop, right,
               lineHeight(small), small, warranty, small, false, navy);
    return b.items;
}

QList<BoardPanelItem> paintWallPanel(QPainter& p, const QRect& panel, int large, const data::Dataset& ds, int row,
                                     const QDateTime& now, const QString& pictureFolder,
                                     const workshop::OrderCounts* counts)
{
    const QList<BoardPanelItem> items = wallPanelItems(panel, large, ds, row, now, counts);
    p.save();
    p.setClipRect(panel);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const BoardPanelItem& it : items) {
        switch (it.kind) {
        case BoardPanelItem::Kind::Band:
            p.setPen(QColor(160, 160, 160));
            p.setBrush(it.colour);
            p.drawRect(it.rect.adjusted(0, 0, -1, -1));
            break;
        case BoardPanelItem::Kind::Strip: p.fillRect(it.rect, it.colour); break;
        case BoardPanelItem::Kind::StatusPicture: {
            PictureFileCache& pictures = PictureFileCache::instance();
            const QString file = workshop::statusPictureFile(
                ds.asString(row, QStringLiteral("status")), ds.asString(row, QStringLiteral("tipopedido")),
                ds.asString(row, QStringLiteral("osgarantia")), pictureFolder,
                [&](const QString& f) { return pictures.exists(f); });
            QPixmap pm;
            if (!file.isEmpty())
                pm = pictures.picture(file);
            if (pm.isNull())
                pm = drawPicture(Picture::DesignCar, it.rect.width());
            p.drawPixmap(it.rect, pm);
            break;
        }
        case BoardPanelItem::Kind::ActionPicture: break; // the wall offers no actions
        case BoardPanelItem::Kind::Text:
            p.setFont(it.font);
            p.setPen(it.colour);
            p.drawText(it.rect, Qt::AlignLeft | Qt::AlignVCenter, it.text);
            break;
        }
    }
    p.restore();
    return items;
}

} // namespace ui
