/*
 * Paints the waiting list's rows by reading each row's status, invoice date, order kind and
 * warranty straight from the model's dataset and asking waitingListColours for the colours. When a
 * rule applies, it fills the cell's background itself and sets the palette, then lets the base
 * delegate draw the text.
 */
#include "widgets/WaitingListDelegate.h"

#include "data/DatasetModel.h"
#include "workshop/BoardRules.h"

#include <QPainter>

namespace ui {

void WaitingListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Only a DatasetModel that has a dataset gets colours; any other model is painted plainly,
    // apart from the bold selected row.
    const auto* model = qobject_cast<const data::DatasetModel*>(index.model());
    const bool selected = opt.state & QStyle::State_Selected;
    if (model && model->dataset()) {
        const data::Dataset& ds = *model->dataset();
        const int row = index.row();
        const workshop::RowColours c = workshop::waitingListColours(
            ds.asString(row, QStringLiteral("status")), ds.asString(row, QStringLiteral("dtfatura")),
            ds.asString(row, QStringLiteral("tipopedido")), ds.asString(row, QStringLiteral("osgarantia")));
        if (c.rule != 0) {
            // The colours are 0xRRGGBB; for example, 0xC80000 gives red 200, green 0 and blue 0.
            const QColor bg((c.background >> 16) & 0xff, (c.background >> 8) & 0xff, c.background & 0xff);
            const QColor fg((c.text >> 16) & 0xff, (c.text >> 8) & 0xff, c.text & 0xff);
            painter->fillRect(opt.rect, bg);
            opt.palette.setColor(QPalette::Text, fg);
            opt.palette.setColor(QPalette::HighlightedText, fg);
            // Highlight is set to the row's own background, so a selected row is not repainted in
            // the system's selection colour.
            opt.palette.setColor(QPalette::Highlight, bg);
            opt.backgroundBrush = bg;
        }
    }
    if (selected)
        opt.font.setBold(true);
    QStyledItemDelegate::paint(painter, opt, index);
}

} // namespace ui
