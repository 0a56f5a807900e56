#pragma once

#include <QStyledItemDelegate>

namespace ui {

// Roles a model answers for the rows a RowStyleDelegate draws, beside
// Qt::BackgroundRole, Qt::ForegroundRole and Qt::FontRole (a row's colours
// and a cell's font by its rule). The selected row takes these when the model
// gives them, else the ordinary ones.
enum RowStyleRole {
    SelectedBackgroundRole = Qt::UserRole + 16,
    SelectedForegroundRole,
    SelectedFontRole,
};

// Draws the rows of a grid in the colours its model gives by the row's rule;
// a row with colours of its own keeps them when selected, and the selected
// row's text is bold.
class RowStyleDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // How values become text: as the grid shows them, or in the regional
    // formats the data labels use (dates, times).
    enum class Text { AsGrid, Regional };

    explicit RowStyleDelegate(QObject* parent = nullptr, Text text = Text::AsGrid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QString displayText(const QVariant& value, const QLocale& locale) const override;

private:
    Text m_text;
};

} // namespace ui
