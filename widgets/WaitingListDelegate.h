#pragma once

#include <QStyledItemDelegate>

namespace ui {

// Colours the waiting list's rows by state, kind and warranty; the current
// row's text is bold.
class WaitingListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace ui
