/*
 * Serves a Dataset's rows to Qt views as a table whose columns are a chosen list of dataset
 * fields. resolveColumns maps each column's field, and each rule field, to a dataset column index.
 * That mapping runs at construction, in setRowRule and again inside each reset of the dataset's
 * rows, so a cell read uses a plain index. Roles other than the value roles go to an optional row
 * rule, fed with the texts of its fields.
 */
#include "data/rows/DatasetModel.h"

#include "data/rows/Values.h"

namespace data {

DatasetModel::DatasetModel(Dataset* dataset, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
    , m_columns(std::move(columns))
{
    resolveColumns();
    // m_resetting keeps a second rowsAboutToBeReset from opening a nested reset before the
    // matching rowsReset closes it.
    connect(dataset, &Dataset::rowsAboutToBeReset, this, [this] {
        if (m_resetting)
            return;
        m_resetting = true;
        beginResetModel();
    });
    // When rowsReset arrives without a rowsAboutToBeReset before it, the reset is opened here, so
    // begin and end still pair. The column lookup runs inside the reset because field positions
    // may differ in the new rows.
    connect(dataset, &Dataset::rowsReset, this, [this] {
        if (!m_resetting)
            beginResetModel();
        resolveColumns();
        m_resetting = false;
        endResetModel();
    });
    // Refreshes every column of the one row, from 0 to columnCount() - 1.
    connect(dataset, &Dataset::rowValuesChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void DatasetModel::resolveColumns()
{
    m_columnIndex.clear();
    // Once the dataset is destroyed the QPointer is null, so every column maps to -1 and data()
    // returns an empty value.
    for (const Column& c : std::as_const(m_columns))
        m_columnIndex << (m_dataset ? m_dataset->fieldIndex(c.field) : -1);
    m_ruleIndex.clear();
    for (const QString& f : std::as_const(m_ruleFields))
        m_ruleIndex << (m_dataset ? m_dataset->fieldIndex(f) : -1);
}

void DatasetModel::setRowRule(QStringList fields, RowRule rule)
{
    m_ruleFields = std::move(fields);
    m_rule = std::move(rule);
    resolveColumns();
    // Any cell may take new colours or fonts, so the whole table is marked changed. An empty table
    // emits nothing, because index(0, 0) would be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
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
    // FieldRole answers from the column list alone, even when the field is missing from the
    // dataset.
    if (role == FieldRole)
        return m_columns.at(index.column()).field;
    if (role == Qt::DisplayRole || role == RawValueRole || role == Qt::EditRole) {
        const int col = m_columnIndex.at(index.column());
        if (col < 0)
            return {};
        const QVariant v = m_dataset->value(index.row(), col);
        if (role == RawValueRole)
            return v;
        // NULL becomes an empty QString for display and editing, while RawValueRole keeps the
        // variant untouched so a caller can tell NULL from empty text.
        if (isNullValue(v))
            return QString();
        return v;
    }
    if (!m_rule)
        return {};
    QStringList texts;
    texts.reserve(m_ruleIndex.size());
    // Texts are collected in the order of m_ruleFields, which is the order setRowRule was given.
    for (const int col : m_ruleIndex)
        texts << valueText(m_dataset->value(index.row(), col));
    return m_rule(role, index.column(), texts);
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
