#pragma once

#include <QItemSelectionModel>
#include <QObject>

class QAbstractItemView;

namespace data {
class Dataset;
}

namespace ui {

// Keeps a view's current row and a dataset's current row the same, both
// ways: a row made current in the view becomes the dataset's, and the view
// selects the dataset's current row whenever it moves or the rows are
// replaced. The view's model must be over the dataset, row for row.
class CurrentRowLink : public QObject
{
    Q_OBJECT
public:
    // flags: how the view selects the current row (whole rows in a grid).
    CurrentRowLink(QAbstractItemView* view, data::Dataset* dataset, QItemSelectionModel::SelectionFlags flags);

    // Selects the dataset's current row in the view.
    void follow();

private:
    QAbstractItemView* m_view;
    data::Dataset* m_dataset;
    QItemSelectionModel::SelectionFlags m_flags;
    bool m_syncing = false;
};

} // namespace ui
