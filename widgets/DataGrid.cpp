#include "widgets/DataGrid.h"

#include "widgets/CurrentRowLink.h"
#include "widgets/Veil.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

namespace ui {

DataGrid::DataGrid(data::Dataset* dataset, QList<data::DatasetModel::Column> columns, QWidget* parent)
    : RowTable(parent)
    , m_dataset(dataset)
    , m_model(new data::DatasetModel(dataset, columns, this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setStretchLastSection(false);
    m_columns = columns;
    fitTitles();

    new CurrentRowLink(this, dataset, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A column is never narrower than its title: a title cut to "GARANTI" tells
// the mechanic nothing. Again whenever the grid's font changes.
void DataGrid::fitTitles()
{
    // Columns without a width of their own are as wide as their title, so
    // that the last column of a wide grid is still on screen.
    for (int i = 0; i < m_columns.size(); ++i)
        setColumnWidth(i, std::max(m_columns.at(i).width, titleWidth(i)));
}

void DataGrid::changeEvent(QEvent* e)
{
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fitTitles();
}

void DataGrid::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    viewport()->update();
}

void DataGrid::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    QPainter p(viewport());
    if (m_dimmed)
        paintVeil(p, e->rect());
    // Over the veil: where the keyboard is matters still.
    paintCurrentRowRing(this, p);
}

int DataGrid::titleWidth(int column) const
{
    // The header's own measure of the section for its title.
    return horizontalHeader()->sectionSizeHint(column);
}

void DataGrid::keyPressEvent(QKeyEvent* e)
{
    emit keyPressed(e);
    if (e->isAccepted() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        emit activatedRow(m_dataset->currentIndex());
        return;
    }
    QTableView::keyPressEvent(e);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    emit activatedRow(m_dataset->currentIndex());
}

} // namespace ui
