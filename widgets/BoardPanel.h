#pragma once

#include "data/Dataset.h"

#include <QDateTime>
#include <QRect>

class QPainter;

namespace ui {

// Draws one board panel for one row of the board's dataset.
struct BoardPanelLayout
{
    static QRect actionRect(const QRect& panel, int which); // 0 problems, 1 on hold, 2 take over
};

void paintBoardPanel(QPainter& p, const QRect& panel, const data::Dataset& ds, int row, bool current,
                     const QDateTime& now, const QString& pictureFolder);

} // namespace ui
