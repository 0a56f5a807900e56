/*
 * Presents a Dataset's records as a table with a fixed list of named columns for the grids. Values
 * are read live from the dataset on each call and looked up by field name. The dataset's reset and
 * row-change signals become a model reset and a whole-row dataChanged.
 */
#include "data/DatasetModel.h"

#include "data/Values.h"

namespace data {

DatasetModel::DatasetModel(Dataset* dataset, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
    , m_columns(std::move(columns))
{
    connect(dataset, &Dataset::rowsReset, this, [this] {
        // An empty begin/end pair is enough because the rows are never copied into the model.
        beginResetModel();
        endResetModel();
    });
    connect(dataset, &Dataset::rowValuesChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // The QPointer empties when the dataset is destroyed, and the model then shows no rows.
    if (parent.isValid() || !m_dataset)
        return 0;
    return m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_dataset || index.column() >= m_columns.size())
        return {};
    const Column& c = m_columns.at(index.column());
    if (role == FieldRole)
        return c.field;
    if (role != Qt::DisplayRole && role != RawValueRole && role != Qt::EditRole)
        return {};
    // A column whose field the dataset lacks shows nothing.
    const int col = m_dataset->fieldIndex(c.field);
    if (col < 0)
        return {};
    const QVariant v = m_dataset->value(index.row(), col);
    if (role == RawValueRole)
        return v;
    // Only display and edit turn NULL into an empty string. RawValueRole keeps it, so delegates
    // can tell NULL from empty.
    if (isNullValue(v))
        return QString();
    return v;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.size())
        return m_columns.at(section).title;
    return {};
}

} // namespace data
