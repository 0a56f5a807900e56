#include "widgets/BoardPanel.h"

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

namespace {

// Geometry of a panel, inside its frame (the panel less 2 pixels each side).
constexpr int kMargin = 2;     // text from the frame
constexpr int kLine = 13;      // one line of Tahoma 11 px
constexpr int kPicture = 105;  // status picture
constexpr int kAction = 30;    // action pictures
constexpr int kActionGap = 4;
constexpr int kActionsWidth = 3 * kAction + 2 * kActionGap;
constexpr int kStripWidth = 150;
constexpr int kStripHeight = 20;
constexpr int kBand = 30;      // date band at the bottom
constexpr int kLabelGap = 3;   // between a caption and its value
constexpr int kColumnGap = 6;
// Rows under the client's line, from the frame's top.
constexpr int kRightTop = 4 + kLine + 2;
constexpr int kActionsTop = kRightTop;

QColor rgb(quint32 c)
{
    return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
}

// The panel's font: 11-pixel Tahoma.
QFont tahoma(bool bold)
{
    return ui::tahoma(11, bold);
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

// Whole pixels that hold the text (its advance may have a fraction).
int advance(const QFont& f, const QString& s)
{
    return int(std::ceil(QFontMetricsF(f).horizontalAdvance(s)));
}

class Builder
{
public:
    QList<BoardPanelItem> items;

    void text(const QString& name, const QRect& r, const QString& s, const QFont& f, const QColor& c)
    {
        BoardPanelItem it;
        it.kind = BoardPanelItem::Kind::Text;
        it.name = name;
        it.rect = r;
        it.fullText = s;
        it.text = advance(f, s) <= r.width() ? s : QFontMetrics(f).elidedText(s, Qt::ElideRight, r.width());
        it.font = f;
        it.colour = c;
        items << it;
    }

    // A caption in bold black and its value after it, on one line, within
    // [x, right). Empty values still get their place.
    void pair(const QString& caption, const QString& field, int x, int y, int right, const QString& value,
              const QColor& colour, bool valueBold = false)
    {
        const QFont lf = tahoma(true);
        const int lw = advance(lf, caption);
        text(caption, QRect(x, y, lw, kLine), caption, lf, Qt::black);
        const int vx = x + lw + kLabelGap;
        text(field, QRect(vx, y, std::max(0, right - vx), kLine), value, tahoma(valueBold), colour);
    }

    static int pairWidth(const QString& caption, const QString& value, bool valueBold = false)
    {
        return advance(tahoma(true), caption) + kLabelGap + advance(tahoma(valueBold), value);
    }
};

} // namespace

QRect BoardPanelLayout::actionRect(const QRect& panel, int which)
{
    const QRect box = panel.adjusted(2, 2, -2, -2);
    const int left = box.right() + 1 - kMargin - kActionsWidth;
    return QRect(left + which * (kAction + kActionGap), box.top() + kActionsTop, kAction, kAction);
}

QRect BoardPanelLayout::actionHitRect(const QRect& panel, int which)
{
    const QRect picture = actionRect(panel, which);
    const int pitch = kAction + kActionGap;
    const int extra = ActionHitHeight - kAction;
    return QRect(picture.left() - kActionGap / 2, picture.top() - extra / 2, pitch, ActionHitHeight);
}

namespace {

// Lays out one panel for one row, element by element, in the order they are
// painted.
class PanelLayout
{
public:
    PanelLayout(const QRect& panel, const data::Dataset& ds, int row, const QDateTime& now)
        : m_panel(panel)
        , m_box(panel.adjusted(2, 2, -2, -2))
        , m_ds(ds)
        , m_row(row)
        , m_navy(rgb(workshop::kNavy))
        , m_left(m_box.left() + 4)
        , m_right(m_box.right() + 1 - kMargin) // first pixel past the text
        , m_top(m_box.top())
        , m_remaining(workshop::remainingTime(data::dateValue(ds.value(row, QStringLiteral("dtprevisao"))),
                                              data::timeValue(ds.value(row, QStringLiteral("HrPrevEntrega"))), now,
                                              workshop::regionalLongTimeFormat(QLocale())))
    {
    }

    void addStatusPicture();
    void addClient();
    void addRightColumn();
    void addStrip();
    void addVehicleLines();
    void addDateBand();
    void addCountsLine(const workshop::OrderCounts& counts);

    QList<BoardPanelItem> items() const { return m_b.items; }

private:
    QString field(const char* name) const { return m_ds.asString(m_row, QString::fromLatin1(name)); }
    // How far a line of the middle column may run: up to the right-hand
    // column's elements beside it.
    int middleRightAt(int y, int height) const
    {
        int limit = m_right;
        for (const BoardPanelItem& it : m_rightColumn)
            if (it.rect.left() > m_x && it.rect.top() < y + height && it.rect.bottom() >= y)
                limit = std::min(limit, it.rect.left() - kColumnGap);
        return limit;
    }

    Builder m_b;
    const QRect m_panel;
    const QRect m_box;
    const data::Dataset& m_ds;
    const int m_row;
    const QColor m_navy;
    const int m_left;
    const int m_right;
    const int m_top;
    const workshop::RemainingTime m_remaining;
    QRect m_picture;
    int m_x = 0;               // the middle column's left edge, past the picture
    QList<BoardPanelItem> m_rightColumn;
    int m_rightColumnBottom = 0;
    QRect m_strip;
    int m_y = 0;               // under the last line of the middle column
    QRect m_band;
};

void PanelLayout::addStatusPicture()
{
    BoardPanelItem pic;
    pic.kind = BoardPanelItem::Kind::StatusPicture;
    pic.name = QStringLiteral("Image1");
    pic.rect = QRect(m_left, m_top + 4, kPicture, kPicture);
    m_b.items << pic;
    m_picture = pic.rect;
    m_x = pic.rect.right() + 1 + 4;
}

// The client across the whole width, above the right-hand column.
void PanelLayout::addClient()
{
    m_b.pair(QStringLiteral("CLIENTE"), QStringLiteral("cliente"), m_x, m_top + 4, m_right, field("cliente"), Qt::black,
             true);
}

// Right-hand column, kept to the right edge: the three pictures, then
// warranty, status text and O.S., each line as wide as it needs.
void PanelLayout::addRightColumn()
{
    const QString garantia = field("osgarantia_1");
    const QString status = field("status_1");
    const QString numped = field("numped");
    for (int i = 0; i < 3; ++i) {
        BoardPanelItem a;
        a.kind = BoardPanelItem::Kind::ActionPicture;
        a.name = QStringLiteral("Image%1").arg(i == 0 ? 2 : i == 1 ? 5 : 6);
        a.rect = BoardPanelLayout::actionRect(m_panel, i);
        m_b.items << a;
    }
    const int textWidth = std::max({Builder::pairWidth(QStringLiteral("GARANTIA"), garantia),
                                    advance(tahoma(true), status), Builder::pairWidth(QStringLiteral("O.S."), numped)});
    const int rx = m_right - textWidth;
    const int ry = m_top + kActionsTop + kAction + 2;
    m_b.pair(QStringLiteral("GARANTIA"), QStringLiteral("osgarantia_1"), rx, ry, m_right, garantia, m_navy);
    m_b.text(QStringLiteral("status_1"), QRect(rx, ry + kLine, m_right - rx, kLine), status, tahoma(true),
             rgb(workshop::kDarkRed));
    m_b.pair(QStringLiteral("O.S."), QStringLiteral("numped"), rx, ry + 2 * kLine, m_right, numped, m_navy);
    m_rightColumnBottom = ry + 3 * kLine;
    m_rightColumn = m_b.items;
}

// The strip under the client, as wide as the middle column allows.
void PanelLayout::addStrip()
{
    const workshop::RemainingTime& rt = m_remaining;
    BoardPanelItem strip;
    strip.kind = BoardPanelItem::Kind::Strip;
    strip.name = rt.strip == workshop::Strip::Green    ? QStringLiteral("pnlGreen")
        : rt.strip == workshop::Strip::Orange ? QStringLiteral("pnlOrange")
                                              : QStringLiteral("pnlRed");
    strip.colour = rgb(rt.strip == workshop::Strip::Green    ? workshop::kStripGreen
                           : rt.strip == workshop::Strip::Orange ? workshop::kStripOrange
                                                                 : workshop::kStripRed);
    strip.rect = QRect(m_x, m_top + kRightTop, 0, kStripHeight);
    strip.rect.setWidth(std::min(kStripWidth, middleRightAt(strip.rect.top(), kStripHeight) - m_x));
    m_b.items << strip;
    m_strip = strip.rect;
}

// Plate, model and brand beside the right-hand column; chassis and
// technician below it, across the whole width.
void PanelLayout::addVehicleLines()
{
    const int x = m_x;
    int y = m_strip.bottom() + 3;
    m_b.pair(QStringLiteral("PLACA"), QStringLiteral("placa"), x, y, middleRightAt(y, kLine), field("placa"), m_navy);
    y += kLine;
    m_b.pair(QStringLiteral("MODELO"), QStringLiteral("modelo"), x, y, middleRightAt(y, kLine), field("modelo"), m_navy);
    y += kLine;
    m_b.pair(QStringLiteral("MARCA"), QStringLiteral("marca"), x, y, middleRightAt(y, kLine), field("marca"), m_navy);
    y = std::max(y + kLine, m_rightColumnBottom + 1);
    m_b.pair(QStringLiteral("CHASSI"), QStringLiteral("numchassi"), x, y, m_right, field("numchassi"), m_navy);
    y += kLine;
    m_b.pair(QStringLiteral("TECNICO"), QStringLiteral("Tecnico"), x, y, m_right, field("Tecnico"),
             rgb(workshop::kMaroon));
    y += kLine;
    m_y = y;
}

// Date band: entry, promised, and the time left kept to the right edge;
// each column as wide as its widest caption and value.
void PanelLayout::addDateBand()
{
    const workshop::RemainingTime& rt = m_remaining;
    const QColor navy = m_navy;
    BoardPanelItem band;
    band.kind = BoardPanelItem::Kind::Band;
    band.name = QStringLiteral("band");
    band.rect = QRect(m_box.left() + 1, m_box.bottom() - kBand + 1, m_box.width() - 2, kBand - 1);
    band.colour = QColor(236, 233, 216);
    m_b.items << band;
    m_band = band.rect;
    const int by1 = band.rect.top() + 2, by2 = by1 + kLine;
    const QString dtEntrada = dateText(m_ds.value(m_row, QStringLiteral("dtpedido")));
    const QString hrEntrada = timeText(m_ds.value(m_row, QStringLiteral("HrPedido")));
    const QString dtPrevisao = dateText(m_ds.value(m_row, QStringLiteral("dtprevisao")));
    const QString hrPrevisao = timeText(m_ds.value(m_row, QStringLiteral("HrPrevEntrega")));
    const int c1 = std::max(Builder::pairWidth(QStringLiteral("DT. ENTRADA"), dtEntrada),
                            Builder::pairWidth(QStringLiteral("HR. ENTRADA"), hrEntrada));
    const int tempoWidth = std::max(advance(tahoma(true), QStringLiteral("TEMPO")),
                                    advance(tahoma(true), rt.timeShown ? rt.text : QString()));
    const int bx = band.rect.left() + kMargin;
    const int tx = band.rect.right() + 1 - kMargin - tempoWidth;
    // The promised pair sits halfway between the entry pair and the time,
    // never closer to either than the column gap.
    const int c2 = std::max(Builder::pairWidth(QStringLiteral("DT. PREVISÃO"), dtPrevisao),
                            Builder::pairWidth(QStringLiteral("HR. PREVISÃO"), hrPrevisao));
    const int freeSpace = tx - (bx + c1) - c2;
    const int px = bx + c1 + std::max(kColumnGap, freeSpace / 2);
    m_b.pair(QStringLiteral("DT. ENTRADA"), QStringLiteral("dtpedido"), bx, by1, px - kColumnGap, dtEntrada, navy);
    m_b.pair(QStringLiteral("HR. ENTRADA"), QStringLiteral("HrPedido"), bx, by2, px - kColumnGap, hrEntrada, navy);
    m_b.pair(QStringLiteral("DT. PREVISÃO"), QStringLiteral("dtprevisao"), px, by1, tx - kColumnGap, dtPrevisao, navy);
    m_b.pair(QStringLiteral("HR. PREVISÃO"), QStringLiteral("HrPrevEntrega"), px, by2, tx - kColumnGap, hrPrevisao,
             navy);
    m_b.text(QStringLiteral("TEMPO"), QRect(tx, by1, tempoWidth, kLine), QStringLiteral("TEMPO"), tahoma(true),
             Qt::black);
    if (rt.timeShown)
        m_b.text(QStringLiteral("lblResta"), QRect(tx, by2, tempoWidth, kLine), rt.text, tahoma(true),
                 QColor(255, 0, 0));
}

// What holds the order up, on the free line between the technician and
// the band, from the panel's left edge (the picture ends above it). When
// the whole texts do not fit the panel's width, the requests' pieces
// drop the word "peça(s)"; when even that does not fit, the line is left
// out rather than cut.
void PanelLayout::addCountsLine(const workshop::OrderCounts& counts)
{
    const QColor navy = m_navy;
    const int left = m_left;
    const int right = m_right;
    struct Piece
    {
        const char* name;
        QString text;
        QColor colour;
        bool bold;
    };
    QList<Piece> pieces;
    const bool allFinished = counts.problems > 0 && counts.finished == counts.problems;
    // Text colours of the strip's family, dark enough to be read on the
    // panel (4.5:1 at least): the strip's own orange and red are not.
    for (const Piece& piece : {Piece{"concluidos", workshop::finishedText(counts),
                                     allFinished ? rgb(workshop::kStripGreen) : navy, false},
                               Piece{"aguardando", workshop::pendingText(counts), kPendingText, true},
                               Piece{"recusadas", workshop::refusedText(counts), kRefusedText, true},
                               Piece{"pausado", workshop::pausedText(counts), navy, true}})
        if (!piece.text.isEmpty())
            pieces << piece;
    auto lineWidth = [&] {
        int width = 0;
        for (const Piece& piece : pieces)
            width += advance(tahoma(piece.bold), piece.text);
        return width + (int(pieces.size()) - 1) * 2 * kColumnGap;
    };
    if (!pieces.isEmpty() && left + lineWidth() > right) {
        for (Piece& piece : pieces)
            if (piece.bold)
                piece.text.replace(QStringLiteral(" peças "), QStringLiteral(" "))
                    .replace(QStringLiteral(" peça "), QStringLiteral(" "));
    }
    const int lineTop = std::max(m_y, m_picture.bottom() + 2);
    if (!pieces.isEmpty() && lineTop + kLine <= m_band.top() - 1 && left + lineWidth() <= right) {
        int px = left;
        for (const Piece& piece : pieces) {
            const int w = advance(tahoma(piece.bold), piece.text);
            m_b.text(QString::fromLatin1(piece.name), QRect(px, lineTop, w, kLine), piece.text, tahoma(piece.bold),
                     piece.colour);
            px += w + 2 * kColumnGap;
        }
    }
}

} // namespace

QList<BoardPanelItem> boardPanelItems(const QRect& panel, const data::Dataset& ds, int row, bool /*current*/,
                                      const QDateTime& now, const workshop::OrderCounts* counts)
{
    PanelLayout layout(panel, ds, row, now);
    layout.addStatusPicture();
    layout.addClient();
    layout.addRightColumn();
    layout.addStrip();
    layout.addVehicleLines();
    layout.addDateBand();
    if (counts)
        layout.addCountsLine(*counts);
    return layout.items();
}

void paintBoardPanel(QPainter& p, const QRect& panel, const data::Dataset& ds, int row, bool current,
                     const QDateTime& now, const QString& pictureFolder, const workshop::OrderCounts* counts,
                     bool withActions)
{
    p.save();
    p.setClipRect(panel);
    const QRect box = panel.adjusted(2, 2, -2, -2);
    p.setPen(QPen(current ? QColor(0, 0, 128) : QColor(160, 160, 160), current ? 2 : 1));
    p.setBrush(kPanelBackground);
    p.drawRect(box);

    auto field = [&](const char* name) { return ds.asString(row, QString::fromLatin1(name)); };
    QList<BoardPanelItem> items = boardPanelItems(panel, ds, row, current, now, counts);
    // The band first: the texts on it are drawn over it.
    std::stable_partition(items.begin(), items.end(),
                          [](const BoardPanelItem& it) { return it.kind == BoardPanelItem::Kind::Band; });
    for (const BoardPanelItem& it : items) {
        switch (it.kind) {
        case BoardPanelItem::Kind::Band:
        case BoardPanelItem::Kind::Strip: p.fillRect(it.rect, it.colour); break;
        case BoardPanelItem::Kind::StatusPicture: {
            // The last applicable rule whose file exists; the design car when
            // none does. Decoded once and kept; a changed file is picked up
            // within a second.
            PictureFileCache& pictures = PictureFileCache::instance();
            const QString file = workshop::statusPictureFile(field("status"), field("tipopedido"),
                                                             field("osgarantia"), pictureFolder,
                                                             [&](const QString& f) { return pictures.exists(f); });
            QPixmap pm;
            if (!file.isEmpty())
                pm = pictures.picture(file);
            if (pm.isNull())
                pm = drawPicture(Picture::DesignCar, kPicture);
            p.drawPixmap(it.rect, pm);
            break;
        }
        case BoardPanelItem::Kind::ActionPicture:
            if (!withActions)
                break;
            p.drawPixmap(it.rect, drawPicture(it.name == QLatin1String("Image2")   ? Picture::Problems
                                                  : it.name == QLatin1String("Image5") ? Picture::OnHold
                                                                                       : Picture::TakeOver,
                                              kAction));
            break;
        case BoardPanelItem::Kind::Text: {
            QColor colour = it.colour;
            // The current panel's client is red.
            if (it.name == QLatin1String("cliente"))
                colour = current ? QColor(255, 0, 0) : QColor(0, 0, 0);
            p.setFont(it.font);
            p.setPen(colour);
            p.drawText(it.rect, Qt::AlignLeft | Qt::AlignVCenter, it.text);
            break;
        }
        }
    }
    p.restore();
}

} // namespace ui
