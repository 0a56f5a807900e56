/*
 * Blends the translucent veil colour over a rectangle with SourceOver, and leaves the painter's
 * state as it found it.
 */
#include "widgets/Veil.h"

#include <QPainter>

namespace ui {

void paintVeil(QPainter& p, const QRect& r)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(r, veilColour());
    p.restore();
}

} // namespace ui
