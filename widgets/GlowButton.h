#pragma once

#include <QIcon>
#include <QPushButton>

namespace ui {

// A push button with a picture that lights up under the mouse: the normal
// picture from one image list, the highlighted one from the other.
class GlowButton : public QPushButton
{
    Q_OBJECT
public:
    GlowButton(const QString& text, const QIcon& normal, const QIcon& hot, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QIcon m_normal;
    QIcon m_hot;
};

} // namespace ui
