/*
 * Lays out and paints one panel of the wall display for a dataset row. WallPanelSteps walks down
 * the panel band by band. Each step reads fields of the row, appends BoardPanelItems through
 * WallBuilder and moves m_y down. The steps must run in the order wallPanelItems calls them,
 * because faceAndStrip sets the margins, the remaining time and the bottom line that the others
 * use. paintWallPanel draws the items by kind, clipped to the panel, and returns them. The medium
 * and small sizes are derived from the large one.
 */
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
    // The tighter of the two ratios decides the size, and the result is never below one pixel.
    return std::max(1, int(std::min(panel.width() / WidthPerPixel, panel.height() / HeightPerPixel)));
}

namespace {

QColor rgb(quint32 c)
{
    // Splits a 0xRRGGBB value into its channels; for example, 0x123456 gives red 0x12, green 0x34
    // and blue 0x56.
    return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
}

int advance(const QFont& f, const QString& s)
{
    // The fractional advance is rounded up, so a rect sized from it never cuts off the last glyph.
    return int(std::ceil(QFontMetricsF(f).horizontalAdvance(s)));
}

// The height of a line of text in a font of that many pixels.
int lineHeight(int pixels)
{
    // For example, 20 pixels give 25, and 13 give 17 (16.25 rounded up).
    return int(std::ceil(pixels * 1.25));
}

// Collects the panel's items in drawing order, so later items paint over earlier ones.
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
        // The rect shrinks to the text's own width, capped at the room given, so callers can place
        // the next item just past its right edge.
        it.rect = QRect(r.left(), r.top(), std::max(0, std::min(w, r.width())), r.height());
        // fullText always keeps the whole string, while text may be elided; for example, a
        // 300-pixel text in 200 pixels is cut to fit 200 with an ellipsis.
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
        // The value starts a third of its size after the caption, and at least 3 pixels after it;
        // for example, 24-pixel values leave 8 pixels and 6-pixel values leave 3.
        const int vx = c.right() + 1 + std::max(3, valuePixels / 3);
        text(field, QRect(vx, y, right - vx, height), value, tahoma(valuePixels, valueBold), colour);
    }
};

QString dateText(const QVariant& v, const QString& format)
{
    const QDate d = data::dateValue(v);
    // A value that is not a date gives an empty text rather than a formatted invalid date.
    return d.isValid() ? QLocale().toString(d, format) : QString();
}

} // namespace

namespace {

// One wall panel laid out from top to bottom, a step per band; `y` is the
// top of the next band.
class WallPanelSteps
{
public:
    WallPanelSteps(const QRect& panel, int large, const data::Dataset& ds, int row)
        : m_ds(ds)
        , m_row(row)
        , m_large(large)
        , m_medium(WallPanelLayout::mediumText(large))
        , m_small(WallPanelLayout::smallText(large))
        , m_navy(rgb(workshop::kNavy))
        , m_pad(std::max(4, large / 4))
    {
        // The gap is an eighth of the large size and at least 3; for example, large 40 insets the
        // box by 5 pixels on each side.
        const int gap = std::max(3, large / 8);
        m_box = panel.adjusted(gap, gap, -gap, -gap);
    }

    QList<BoardPanelItem> items() const { return m_b.items; }

    // The face, and the strip's colour down the whole left edge: seen
    // before anything is read.
    void faceAndStrip(const QDateTime& now)
    {
        BoardPanelItem face;
        face.kind = BoardPanelItem::Kind::Band;
        face.name = QStringLiteral("face");
        face.rect = m_box;
        face.colour = kPanelBackground;
        m_b.items << face;

        const QDate promisedDate = data::dateValue(m_ds.value(m_row, QStringLiteral("dtprevisao")));
        // remainingTime compares the promised date and time with now. m_rt then holds the strip's
        // colour, whether a time is shown and its text, and the later steps read it.
        m_rt = workshop::remainingTime(promisedDate, data::timeValue(m_ds.value(m_row, QStringLiteral("HrPrevEntrega"))),
                                       now, workshop::regionalLongTimeFormat(QLocale()));
        BoardPanelItem bar;
        bar.kind = BoardPanelItem::Kind::Strip;
        bar.name = m_rt.strip == workshop::Strip::Green    ? QStringLiteral("pnlGreen")
            : m_rt.strip == workshop::Strip::Orange ? QStringLiteral("pnlOrange")
                                                    : QStringLiteral("pnlRed");
        bar.colour = rgb(m_rt.strip == workshop::Strip::Green    ? workshop::kStripGreen
                             : m_rt.strip == workshop::Strip::Orange ? workshop::kStripOrange
                                                                     : workshop::kStripRed);
        // The strip runs the full height of the box and is a third of the large size wide, at
        // least 8 pixels.
        bar.rect = QRect(m_box.left(), m_box.top(), std::max(8, m_large / 3), m_box.height());
        m_b.items << bar;

        // The texts start one pad past the strip, and m_right lies one pad inside the box.
        m_left = bar.rect.right() + 1 + m_pad;
        m_right = m_box.right() + 1 - m_pad; // first pixel past the texts
        m_y = m_box.top() + m_pad;
        // The last line, kept to the panel's bottom: the promised moment
        // and the warranty, in the small text.
        m_bottomTop = m_box.bottom() + 1 - m_pad - lineHeight(m_small);
    }

    // The order and its status.
    void orderAndStatus()
    {
        const QFont mediumBold = tahoma(m_medium, true);
        const QRect os = m_b.text(QStringLiteral("numped"), QRect(m_left, m_y, m_right - m_left, lineHeight(m_medium)),
                                  QStringLiteral("O.S. ") + field("numped"), mediumBold, m_navy);
        const QString status = field("status_1");
        // The status is pushed flush right, but never nearer than a pad to the end of the order
        // number; when space is short it starts after the number and is elided.
        const int statusLeft = std::max(os.right() + 1 + m_pad, m_right - advance(mediumBold, status));
        m_b.text(QStringLiteral("status_1"), QRect(statusLeft, m_y, m_right - statusLeft, lineHeight(m_medium)), status,
                 mediumBold, rgb(workshop::kDarkRed));
        m_y += lineHeight(m_medium);
    }

    // The plate and the time left, the largest texts, each under a caption.
    // A later day shows no time left: the promised day stands in its place.
    void plateAndTime()
    {
        const QFont largeBold = tahoma(m_large, true);
        const QFont captionFont = tahoma(m_small, true);
        const QString timeText = m_rt.timeShown
            ? m_rt.text
            : dateText(m_ds.value(m_row, QStringLiteral("dtprevisao")), QStringLiteral("dd/MM"));
        const QString timeCaption = m_rt.timeShown ? QStringLiteral("TEMPO") : QStringLiteral("PREVISÃO");
        const int timeWidth = std::max(advance(largeBold, timeText), advance(captionFont, timeCaption));
        // The time column takes at most the right half. It starts at the midpoint unless its text
        // and caption are narrower, and then it sits flush right.
        const int timeLeft = std::max(m_left + (m_right - m_left) / 2, m_right - timeWidth);
        m_b.text(QStringLiteral("PLACA"), QRect(m_left, m_y, timeLeft - m_left, lineHeight(m_small)),
                 QStringLiteral("PLACA"), captionFont, Qt::black);
        m_b.text(timeCaption, QRect(timeLeft, m_y, m_right - timeLeft, lineHeight(m_small)), timeCaption, captionFont,
                 Qt::black);
        m_y += lineHeight(m_small);
        // The plate's room ends a pad before the time column, so the two largest texts never
        // touch.
        m_b.text(QStringLiteral("placa"), QRect(m_left, m_y, timeLeft - m_pad - m_left, lineHeight(m_large)),
                 field("placa"), largeBold, m_navy);
        const QColor timeColour
            = !m_rt.timeShown ? m_navy : m_rt.strip == workshop::Strip::Orange ? kPendingText : kRefusedText;
        m_b.text(m_rt.timeShown ? QStringLiteral("lblResta") : QStringLiteral("previsao"),
                 QRect(timeLeft, m_y, m_right - timeLeft, lineHeight(m_large)), timeText, largeBold, timeColour);
        // An eighth of the large size is added as space below the largest line.
        m_y += lineHeight(m_large) + m_large / 8;
    }

    // The status picture to the right of the vehicle, the client and the
    // technician, as high as their three lines, when there is room for one
    // worth seeing; then those three lines.
    void vehicleClientTechnician()
    {
        int textRight = m_right;
        // The square is the smallest of three medium lines, the room left above the bottom line,
        // and a quarter of the text width. Below twice the medium size there is no picture, and
        // the texts keep the full width.
        const int side = std::min({3 * lineHeight(m_medium), m_bottomTop - m_y, (m_right - m_left) / 4});
        if (side >= 2 * m_medium) {
            BoardPanelItem pic;
            pic.kind = BoardPanelItem::Kind::StatusPicture;
            pic.name = QStringLiteral("Image1");
            pic.rect = QRect(m_right - side, m_y, side, side);
            m_b.items << pic;
            textRight = pic.rect.left() - m_pad;
        }
        QStringList vehicle;
        // Blank fields are skipped, so a missing make leaves no stray space in the joined text.
        for (const char* name : {"modelo", "marca"})
            if (!field(name).trimmed().isEmpty())
                vehicle << field(name).trimmed();
        m_b.text(QStringLiteral("modelo"), QRect(m_left, m_y, textRight - m_left, lineHeight(m_medium)),
                 vehicle.join(u' '), tahoma(m_medium, false), m_navy);
        m_y += lineHeight(m_medium);
        m_b.pair(QStringLiteral("CLIENTE"), QStringLiteral("cliente"), m_left, m_y, textRight, lineHeight(m_medium),
                 m_small, field("cliente"), m_medium, true, Qt::black);
        m_y += lineHeight(m_medium);
        m_b.pair(QStringLiteral("TECNICO"), QStringLiteral("Tecnico"), m_left, m_y, textRight, lineHeight(m_medium),
                 m_small, field("Tecnico"), m_medium, true, rgb(workshop::kMaroon));
        m_y += lineHeight(m_medium);
    }

    // What holds the order up, as the terminal's panel says it; shortened
    // like there when the whole does not fit, left out when even that does
    // not.
    void holdUps(const workshop::OrderCounts* counts)
    {
        // Nothing is added without counts, or when a medium line would reach the bottom line.
        if (!counts || m_y + lineHeight(m_medium) > m_bottomTop)
            return;
        QList<HoldUp> pieces = holdUpPieces(*counts);
        // Whole in the medium text, then without the word "peça(s)", then
        // the same two in the small text.
        int pixels = m_medium;
        if (m_left + lineWidth(pieces, pixels) > m_right)
            shorten(pieces);
        if (m_left + lineWidth(pieces, pixels) > m_right) {
            pixels = m_small;
            // The pieces are rebuilt from the counts, so the small text is first tried with whole
            // words again.
            pieces = holdUpPieces(*counts);
            if (m_left + lineWidth(pieces, pixels) > m_right)
                shorten(pieces);
        }
        // The line is left out when there is nothing to say, or when even the shortened small text
        // is too wide.
        if (pieces.isEmpty() || m_left + lineWidth(pieces, pixels) > m_right)
            return;
        int x = m_left;
        for (const HoldUp& piece : pieces) {
            const QFont f = tahoma(pixels, piece.bold);
            // Each piece is sized to its own text and placed after the previous one, two thirds of
            // the text size apart. The line keeps the medium line's height even in small text.
            const QRect r = m_b.text(QString::fromLatin1(piece.name),
                                     QRect(x, m_y, advance(f, piece.text), lineHeight(m_medium)), piece.text, f,
                                     piece.colour);
            x = r.right() + 1 + spacing(pixels);
        }
    }

    // The promised moment and the warranty, on the panel's last line; the
    // warranty only when it fits whole.
    void promisedAndWarranty()
    {
        const QTime promisedTime = data::timeValue(m_ds.value(m_row, QStringLiteral("HrPrevEntrega")));
        const QString promised
            = QStringList{dateText(m_ds.value(m_row, QStringLiteral("dtprevisao")),
                                   workshop::regionalShortDateFormat(QLocale())),
                          promisedTime.isValid() ? QLocale().toString(promisedTime, QStringLiteral("HH:mm")) : QString()}
                  .join(u' ')
                  .trimmed();
        m_b.pair(QStringLiteral("PREVISÃO"), QStringLiteral("dtprevisao"), m_left, m_bottomTop, m_right,
                 lineHeight(m_small), m_small, promised, m_small, false, m_navy);
        // The last item is the promised value just added, so the warranty starts two small sizes
        // past where that text actually ends.
        const int warrantyLeft = m_b.items.last().rect.right() + 1 + 2 * m_small;
        const QString warranty = field("osgarantia_1");
        // The warranty is added only when its caption, a gap of one small size and its whole value
        // fit before m_right.
        if (warrantyLeft + advance(tahoma(m_small, true), QStringLiteral("GARANTIA")) + m_small
                + advance(tahoma(m_small), warranty)
            <= m_right)
            m_b.pair(QStringLiteral("GARANTIA"), QStringLiteral("osgarantia_1"), warrantyLeft, m_bottomTop, m_right,
                     lineHeight(m_small), m_small, warranty, m_small, false, m_navy);
    }

private:
    struct HoldUp
    {
        const char* name;
        QString text;
        QColor colour;
        bool bold;
    };

    QString field(const char* name) const { return m_ds.asString(m_row, QString::fromLatin1(name)); }

    // The line's pieces with something to say, in their whole words.
    QList<HoldUp> holdUpPieces(const workshop::OrderCounts& counts) const
    {
        QList<HoldUp> pieces;
        // Finished shows green only when there is at least one problem and all of them are
        // finished; zero problems stay navy.
        const bool allFinished = counts.problems > 0 && counts.finished == counts.problems;
        for (const HoldUp& piece : {HoldUp{"concluidos", workshop::finishedText(counts),
                                           allFinished ? rgb(workshop::kStripGreen) : m_navy, false},
                                    HoldUp{"aguardando", workshop::pendingText(counts), kPendingText, true},
                                    HoldUp{"recusadas", workshop::refusedText(counts), kRefusedText, true},
                                    HoldUp{"pausado", workshop::pausedText(counts), m_navy, true}})
            if (!piece.text.isEmpty())
                pieces << piece;
        return pieces;
    }

    static int spacing(int pixels) { return pixels * 2 / 3; }

    static int lineWidth(const QList<HoldUp>& pieces, int pixels)
    {
        int width = 0;
        for (const HoldUp& piece : pieces)
            width += advance(tahoma(pixels, piece.bold), piece.text);
        // Neighbouring pieces are separated by one spacing each, so n pieces have n - 1 gaps.
        return width + (int(pieces.size()) - 1) * spacing(pixels);
    }

    // Without the word "peça(s)" in the counts of requests.
    static void shorten(QList<HoldUp>& pieces)
    {
        // Only the bold pieces are shortened, and the word is removed only between spaces; for
        // example, "x peças y" becomes "x y".
        for (HoldUp& piece : pieces)
            if (piece.bold)
                piece.text.replace(QStringLiteral(" peças "), QStringLiteral(" "))
                    .replace(QStringLiteral(" peça "), QStringLiteral(" "));
    }

    const data::Dataset& m_ds;
    const int m_row;
    const int m_large;
    const int m_medium;
    const int m_small;
    const QColor m_navy;
    const int m_pad;
    QRect m_box;
    workshop::RemainingTime m_rt;
    int m_left = 0;
    int m_right = 0;
    int m_y = 0;
    int m_bottomTop = 0;
    WallBuilder m_b;
};

} // namespace

QList<BoardPanelItem> wallPanelItems(const QRect& panel, int large, const data::Dataset& ds, int row,
                                     const QDateTime& now, const workshop::OrderCounts* counts)
{
    // faceAndStrip must run first, because it sets the box, the margins, m_rt and the bottom line
    // that every later step reads.
    WallPanelSteps steps(panel, large, ds, row);
    steps.faceAndStrip(now);
    steps.orderAndStatus();
    steps.plateAndTime();
    steps.vehicleClientTechnician();
    steps.holdUps(counts);
    steps.promisedAndWarranty();
    return steps.items();
}

QList<BoardPanelItem> paintWallPanel(QPainter& p, const QRect& panel, int large, const data::Dataset& ds, int row,
                                     const QDateTime& now, const QString& pictureFolder,
                                     const workshop::OrderCounts* counts)
{
    const QList<BoardPanelItem> items = wallPanelItems(panel, large, ds, row, now, counts);
    p.save();
    // The clip keeps oversized items inside the panel.
    p.setClipRect(panel);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const BoardPanelItem& it : items) {
        switch (it.kind) {
        case BoardPanelItem::Kind::Band:
            p.setPen(QColor(160, 160, 160));
            p.setBrush(it.colour);
            // Shrinking the rect by one pixel keeps the pen's outline within the band.
            p.drawRect(it.rect.adjusted(0, 0, -1, -1));
            break;
        case BoardPanelItem::Kind::Strip: p.fillRect(it.rect, it.colour); break;
        case BoardPanelItem::Kind::StatusPicture: {
            PictureFileCache& pictures = PictureFileCache::instance();
            // The cache's exists check lets statusPictureFile choose among the files that are
            // present. An empty name or a picture that fails to load falls back to a drawn car the
            // width of the square.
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
            // Texts are drawn left-aligned and centred vertically in their line's rect.
            p.drawText(it.rect, Qt::AlignLeft | Qt::AlignVCenter, it.text);
            break;
        }
    }
    p.restore();
    return items;
}

} // namespace ui
