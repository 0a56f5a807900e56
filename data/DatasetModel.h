#pragma once

#include "data/Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace data {

// Table model over a Dataset for the grids. It returns raw values (NULL as an
// empty value); delegates format and colour them.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString title;
        int width = -1;
    };

    enum Roles { RawValueRole = Qt::UserRole + 1, FieldRole };

    DatasetModel(Dataset* dataset, QList<Column> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    Dataset* dataset() const { return m_dataset; }
    const QList<Column>& columns() const { return m_columns; }

private:
    QPointer<Dataset> m_dataset;
    QList<Column> m_columns;
};

} // namespace data
