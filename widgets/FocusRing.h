#pragma once

#include <QProxyStyle>
#include <QTableView>

class QAbstractItemView;
class QPainter;
class QRect;

namespace ui {

// Where the keyboard is, seen at arm's length: a thick black band with a
// white line inside it, so that it stands out on light and dark controls
// alike. Drawn inside the rectangle given.
struct FocusRing
{
    static constexpr int Black = 3; // the band
    static constexpr int White = 1; // the line inside it
    static constexpr int Width = Black + White;
    // The lighter ring of a list's current row while the list has not the
    // keyboard: still plain to see, plainly not the focus.
    static constexpr int QuietBlack = 1;
};
void paintFocusRing(QPainter& p, const QRect& r);
void paintQuietRing(QPainter& p, const QRect& r);

// The ring of a list's current row, across the row's visible cells: the
// focus ring while the list has the keyboard, the quiet one otherwise.
// Painted on the view's viewport.
void paintCurrentRowRing(QAbstractItemView* view, QPainter& p);

// The application's style with the focus ring drawn on every focused
// button, check box, choice list, text box and number box. Lists draw their
// current row's ring themselves. Only the drawing changes: sizes and
// spacing stay the style's own.
class FocusStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

// Makes FocusStyle the application's style, over the style in use; once.
void installFocusStyle();

// A read-only table whose current row carries the ring (see above).
class RowTable : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
};

} // namespace ui
