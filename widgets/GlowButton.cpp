/*
 * A push button that shows the hot icon while the mouse is over it, when a hot icon was given, and
 * the normal icon again on leaving; it never becomes a dialog's default button.
 */
#include "widgets/GlowButton.h"

namespace ui {

GlowButton::GlowButton(const QString& text, const QIcon& normal, const QIcon& hot, QWidget* parent)
    : QPushButton(normal, text, parent)
    , m_normal(normal)
    , m_hot(hot)
{
    setAutoDefault(false);
    setDefault(false);
    setIconSize(QSize(24, 24));
    setCursor(Qt::PointingHandCursor);
}

void GlowButton::enterEvent(QEnterEvent* e)
{
    if (!m_hot.isNull())
        setIcon(m_hot);
    QPushButton::enterEvent(e);
}

void GlowButton::leaveEvent(QEvent* e)
{
    setIcon(m_normal);
    QPushButton::leaveEvent(e);
}

} // namespace ui
