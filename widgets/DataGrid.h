#pragma once

#include "data/rows/DatasetModel.h"
#include "widgets/FocusRing.h"

#include <QTableView>

namespace ui {

// A read-only grid over a Dataset: whole-row selection that follows the
// dataset's current row both ways, a title row, no editing. Enter and a
// double click both emit `activated`. The current row carries the focus
// ring while the grid has the keyboard, a quieter ring otherwise.
class DataGrid : public RowTable
{
    Q_OBJECT
public:
    DataGrid(data::Dataset* dataset, QList<data::DatasetModel::Column> columns, QWidget* parent = nullptr);

    data::Dataset* dataset() const { return m_dataset; }
    data::DatasetModel* datasetModel() const { return m_model; }
    // The width a column needs to show its whole title in the grid's font.
    int titleWidth(int column) const;

    // Rows shown under a pale veil: still readable, plainly not current.
    void setDimmed(bool dimmed);
    bool dimmed() const { return m_dimmed; }

signals:
    void activatedRow(int row);         // Enter or double click on a row
    void keyPressed(QKeyEvent* event);  // every key, before the grid acts on it

protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void fitTitles();

    data::Dataset* m_dataset;
    data::DatasetModel* m_model;
    QList<data::DatasetModel::Column> m_columns;
    bool m_dimmed = false;
};

} // namespace ui
