#include "widgets/FocusRing.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace ui {

namespace {

// A band `thickness` wide along the inside of r.
void band(QPainter& p, const QRect& r, int thickness, const QColor& colour)
{
    if (r.width() <= 0 || r.height() <= 0 || thickness <= 0)
        return;
    const int t = std::min({thickness, r.width(), r.height()});
    p.fillRect(QRect(r.left(), r.top(), r.width(), t), colour);
    p.fillRect(QRect(r.left(), r.bottom() - t + 1, r.width(), t), colour);
    p.fillRect(QRect(r.left(), r.top(), t, r.height()), colour);
    p.fillRect(QRect(r.right() - t + 1, r.top(), t, r.height()), colour);
}

void ring(QPainter& p, const QRect& r, int black)
{
    p.save();
    band(p, r, black, Qt::black);
    band(p, r.adjusted(black, black, -black, -black), FocusRing::White, Qt::white);
    p.restore();
}

bool hasFocus(const QStyleOption* option)
{
    return option && (option->state & QStyle::State_HasFocus);
}

} // namespace

void paintFocusRing(QPainter& p, const QRect& r)
{
    ring(p, r, FocusRing::Black);
}

void paintQuietRing(QPainter& p, const QRect& r)
{
    ring(p, r, FocusRing::QuietBlack);
}

void paintCurrentRowRing(QAbstractItemView* view, QPainter& p)
{
    const QModelIndex current = view->currentIndex();
    QAbstractItemModel* model = view->model();
    if (!current.isValid() || !model)
        return;
    QRect row;
    for (int column = 0; column < model->columnCount(current.parent()); ++column)
        row = row.united(view->visualRect(model->index(current.row(), column, current.parent())));
    if (row.isEmpty())
        return;
    // A row wider than the list is ringed where it is seen.
    row = row.intersected(QRect(QPoint(0, row.top()), QSize(view->viewport()->width(), row.height())));
    if (view->hasFocus())
        paintFocusRing(p, row);
    else
        paintQuietRing(p, row);
}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element == PE_FrameFocusRect) {
        // Lists ring their current row themselves; the controls below
        // carry the ring: the style's thin one would only add noise.
        if (widget && (qobject_cast<const QAbstractItemView*>(widget)
                       || qobject_cast<const QAbstractItemView*>(widget->parentWidget())))
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // A text box drawn on its own (not as part of a number box or choice
    // list, which ring themselves).
    if (element == PE_PanelLineEdit && hasFocus(option) && widget
        && !qobject_cast<const QAbstractSpinBox*>(widget->parentWidget())
        && !qobject_cast<const QComboBox*>(widget->parentWidget()))
        paintFocusRing(*painter, option->rect);
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    switch (element) {
    case CE_PushButton:
    case CE_CheckBox:
    case CE_RadioButton:
        if (hasFocus(option))
            paintFocusRing(*painter, option->rect);
        break;
    default:
        break;
    }
}

void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if ((control == CC_ComboBox || control == CC_SpinBox || control == CC_ToolButton) && hasFocus(option))
        paintFocusRing(*painter, option->rect);
}

void installFocusStyle()
{
    if (!qApp || qobject_cast<FocusStyle*>(QApplication::style()))
        return;
    // Over the style in use, made afresh: the proxy takes what it wraps.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new FocusStyle(base));
}

void RowTable::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    QPainter p(viewport());
    paintCurrentRowRing(this, p);
}

void RowTable::focusInEvent(QFocusEvent* e)
{
    QTableView::focusInEvent(e);
    // The whole row's ring changes, not only the current cell.
    viewport()->update();
}

void RowTable::focusOutEvent(QFocusEvent* e)
{
    QTableView::focusOutEvent(e);
    viewport()->update();
}

void RowTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    viewport()->update();
}

} // namespace ui
