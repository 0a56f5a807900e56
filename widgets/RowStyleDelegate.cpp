/*
 * Paints grid rows in the colours and fonts their model answers, with separate roles for the
 * selected row that fall back to the ordinary ones. paint copies the option, fills it from the
 * index, then adjusts the font, the background and the text colour before handing it to the
 * widget's style. displayText formats values either regionally or as the base delegate does, by
 * the Text chosen at construction.
 */
#include "widgets/RowStyleDelegate.h"

#include "widgets/DataLabel.h"

#include <QPainter>

namespace ui {

namespace {

// The selected role is used only when the row is selected and the model gives a valid value for
// it; otherwise the ordinary role is read.
QVariant rowRole(const QModelIndex& index, bool selected, int selectedRole, int role)
{
    if (selected) {
        const QVariant v = index.data(selectedRole);
        if (v.isValid())
            return v;
    }
    return index.data(role);
}

// A model may answer either a colour or a brush; a QColor is wrapped so that both give a brush.
QBrush brushOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QColor)
        return QBrush(v.value<QColor>());
    return v.value<QBrush>();
}

} // namespace

RowStyleDelegate::RowStyleDelegate(QObject* parent, Text text)
    : QStyledItemDelegate(parent)
    , m_text(text)
{
}

void RowStyleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    if (selected) {
        const QVariant font = index.data(SelectedFontRole);
        if (font.isValid())
            opt.font = font.value<QFont>().resolve(opt.font);
        // Bold is set after the merge, so the selected row is bold even when its own font says
        // otherwise.
        opt.font.setBold(true);
        // The metrics must follow the changed font, or the style would lay out and elide the text
        // with the old widths.
        opt.fontMetrics = QFontMetrics(opt.font);
    }
    const QVariant background = rowRole(index, selected, SelectedBackgroundRole, Qt::BackgroundRole);
    if (background.isValid()) {
        // A row with colours of its own keeps them when selected: never the
        // system's selection colour.
        opt.state &= ~QStyle::State_Selected;
        opt.backgroundBrush = brushOf(background);
    }
    const QVariant text = rowRole(index, selected, SelectedForegroundRole, Qt::ForegroundRole);
    if (text.isValid()) {
        const QColor c = brushOf(text).color();
        opt.palette.setColor(QPalette::Text, c);
        // HighlightedText gets the same colour, so the text keeps it when the row has no
        // background of its own and its selected state stays on.
        opt.palette.setColor(QPalette::HighlightedText, c);
    }
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : nullptr;
    // With no widget there is no style to draw with, so the base delegate paints the option.
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    else
        QStyledItemDelegate::paint(painter, opt, index);
}

QString RowStyleDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    if (m_text == Text::Regional)
        return ui::displayText(value);
    return QStyledItemDelegate::displayText(value, locale);
}

} // namespace ui
