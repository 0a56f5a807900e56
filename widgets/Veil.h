#pragma once

#include <QColor>

class QPainter;
class QRect;

namespace ui {

// The pale veil over rows that are not current (the server is away): drawn
// by the widget itself over what it has just painted, so each repaint is
// whole and nothing of an older paint can show through. Light enough that
// the panels' texts under it still read at 4.5:1.
constexpr int kVeilAlpha = 80;
inline QColor veilColour()
{
    return QColor(255, 255, 255, kVeilAlpha);
}
void paintVeil(QPainter& p, const QRect& r);

} // namespace ui
