#pragma once

#include "data/rows/Dataset.h"
#include "workshop/board/BoardCounts.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QRect>

class QPainter;

namespace ui {

// One element of a board panel as it is laid out for one row: where it goes,
// what it shows and in which font. The painting draws exactly these, so the
// layout can be measured (nothing overlaps, nothing is cut that fits).
struct BoardPanelItem
{
    enum class Kind { Text, StatusPicture, Strip, ActionPicture, Band };
    Kind kind = Kind::Text;
    QString name;     // the caption ("CLIENTE") or the field ("cliente"), or the element's name
    QRect rect;
    QString text;     // as drawn (elided when it had to be)
    QString fullText; // the whole text
    QFont font;
    QColor colour;
};

// The panel's face, and the colours of the texts the counts line adds.
inline const QColor kPanelBackground{250, 250, 250};
inline const QColor kPendingText{168, 80, 0};
inline const QColor kRefusedText{192, 0, 0};

struct BoardPanelLayout
{
    // The three action pictures: 0 problems, 1 on hold, 2 take over. Their
    // place does not depend on the row, so a click is placed without data.
    static QRect actionRect(const QRect& panel, int which);
    // Where a click reaches that picture: the whole pitch between its
    // neighbours in width and a finger's height, around the same drawing,
    // so that no click between or just beside two pictures is lost.
    static QRect actionHitRect(const QRect& panel, int which);
    static constexpr int ActionHitHeight = 44;
    // The smallest panel that holds every element without overlap.
    static constexpr int MinimumWidth = 348;
    static constexpr int MinimumHeight = 152;
};

// Lays out one panel for one row of the board's dataset. With the order's
// counts, a line under the technician says what holds the order up: its
// problem items finished out of all ("concluidos"), its parts requests
// waiting for approval ("aguardando") and those refused since the repair
// started ("recusadas"). A piece with nothing to say is left out, and so is
// the line on a panel too short or too narrow for it.
QList<BoardPanelItem> boardPanelItems(const QRect& panel, const data::Dataset& ds, int row, bool current,
                                      const QDateTime& now, const workshop::OrderCounts* counts = nullptr);

// withActions false leaves the three action pictures out (a display that
// offers no actions).
void paintBoardPanel(QPainter& p, const QRect& panel, const data::Dataset& ds, int row, bool current,
                     const QDateTime& now, const QString& pictureFolder,
                     const workshop::OrderCounts* counts = nullptr, bool withActions = true);

} // namespace ui
