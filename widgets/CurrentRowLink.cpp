/*
 * Keeps a view's current row and a dataset's current row in step, in both directions. The shared
 * m_syncing flag is raised around each update so that the signal it triggers on the other side
 * returns at once instead of echoing back.
 */
#include "widgets/CurrentRowLink.h"

#include "data/rows/Dataset.h"

#include <QAbstractItemView>

namespace ui {

CurrentRowLink::CurrentRowLink(QAbstractItemView* view, data::Dataset* dataset,
                               QItemSelectionModel::SelectionFlags flags)
    : QObject(view)
    , m_view(view)
    , m_dataset(dataset)
    , m_flags(flags)
{
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) {
                // An invalid current index (nothing current in the view) leaves the dataset's row
                // as it is.
                if (m_syncing || !cur.isValid())
                    return;
                m_syncing = true;
                m_dataset->setCurrentIndex(cur.row());
                m_syncing = false;
            });
    connect(dataset, &data::Dataset::currentChanged, this, [this](int) { follow(); });
    connect(view->model(), &QAbstractItemModel::modelReset, this, [this] { follow(); });
}

void CurrentRowLink::follow()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const int row = m_dataset->currentIndex();
    QAbstractItemModel* model = m_view->model();
    // A row of -1, or one past the model's rows, clears the selection rather than asking for an
    // index that does not exist.
    if (row >= 0 && row < model->rowCount()) {
        const QModelIndex idx = model->index(row, 0);
        m_view->selectionModel()->setCurrentIndex(idx, m_flags);
        m_view->scrollTo(idx);
    } else {
        m_view->selectionModel()->clearSelection();
    }
    m_syncing = false;
}

} // namespace ui
