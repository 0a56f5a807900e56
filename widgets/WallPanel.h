#pragma once

#include "data/rows/Dataset.h"
#include "widgets/BoardPanel.h"
#include "workshop/board/BoardCounts.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QSize>

class QPainter;

namespace ui {

// A board panel for the wall's TV, read from across the workshop: the plate
// and the time left (or, for an order promised for a later day, the promised
// date) in the largest text, under them the vehicle, the client and the
// technician beside the status picture, what holds the order up, then the
// promised date and time; the strip's colour as a bar down the panel's left
// edge. Every size follows one figure, the pixel height of
// the large text; the others are fixed fractions of it.
struct WallPanelLayout
{
    // Panel size per pixel of the large text: a panel of at least
    // large * WidthPerPixel by large * HeightPerPixel holds every element
    // with the plate and the longest time text ("ESGOTADO") whole.
    // The width also holds the line of what holds the order up, whole.
    static constexpr double WidthPerPixel = 16;
    static constexpr double HeightPerPixel = 7.4;

    // The largest text height a panel of this size holds.
    static int largeTextFor(const QSize& panel);
    static int mediumText(int large) { return std::max(10, int(large * 0.62 + 0.5)); }
    static int smallText(int large) { return std::max(9, int(large * 0.5 + 0.5)); }
};

// The elements of one wall panel, in the order they are painted; the
// names are those of the terminal's panel where the element is the same
// ("placa", "lblResta", "cliente", "Tecnico", "status_1", "numped",
// "dtprevisao", the counts' "concluidos" ...), "previsao" for the promised
// date shown in the time's place.
QList<BoardPanelItem> wallPanelItems(const QRect& panel, int largeText, const data::Dataset& ds, int row,
                                     const QDateTime& now, const workshop::OrderCounts* counts = nullptr);

// Paints the items wallPanelItems gives and returns them.
QList<BoardPanelItem> paintWallPanel(QPainter& p, const QRect& panel, int largeText, const data::Dataset& ds,
                                     int row, const QDateTime& now, const QString& pictureFolder,
                                     const workshop::OrderCounts* counts = nullptr);

} // namespace ui
