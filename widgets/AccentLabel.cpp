/*
 * Grows a text label's size hints by twice the font's accent overflow; labels showing a pixmap
 * keep the base size.
 */
#include "widgets/AccentLabel.h"

#include <QFontMetrics>

namespace ui {

AccentLabel::AccentLabel(QWidget* parent)
    : QLabel(parent)
{
}

AccentLabel::AccentLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

int accentOverflow(const QFont& font)
{
    const QFontMetrics fm(font);
    const QRect ink = fm.tightBoundingRect(QStringLiteral("ÁÂÃÀÉÊÍÓÔÕÚÇ"));
    // Ink top is negative above the baseline: an ascent of 12 and an ink top of -14 leave 2 pixels
    // above. The last term measures ink below the descent, and 0 is the floor.
    return std::max({0, -ink.top() - fm.ascent(), ink.bottom() + 1 - fm.descent()});
}

QSize AccentLabel::sizeHint() const
{
    QSize s = QLabel::sizeHint();
    if (pixmap().isNull())
        s.rheight() += 2 * accentOverflow(font());
    return s;
}

QSize AccentLabel::minimumSizeHint() const
{
    QSize s = QLabel::minimumSizeHint();
    if (pixmap().isNull())
        s.rheight() += 2 * accentOverflow(font());
    return s;
}

} // namespace ui
