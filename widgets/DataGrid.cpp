#include "widgets/DataGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace ui {

DataGrid::DataGrid(data::Dataset* dataset, QList<data::DatasetModel::Column> columns, QWidget* parent)
    : QTableView(parent)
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
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).width > 0)
            setColumnWidth(i, columns.at(i).width);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) {
                if (m_syncing || !cur.isValid())
                    return;
                m_syncing = true;
                m_dataset->setCurrentIndex(cur.row());
                m_syncing = false;
            });
    connect(dataset, &data::Dataset::currentChanged, this, [this](int) { followDataset(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { followDataset(); });
}

void DataGrid::followDataset()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const int row = m_dataset->currentIndex();
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex idx = m_model->index(row, 0);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    } else {
        selectionModel()->clearSelection();
    }
    m_syncing = false;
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
