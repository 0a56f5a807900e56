#pragma once

#include "data/rows/Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>

namespace data {

// Table model over a Dataset for the grids. It returns raw values (NULL as an
// empty value); delegates format them. Its reset brackets every replacement
// of the dataset's rows, and the dataset columns behind its own are looked up
// once per reset, so that a view reading a cell never searches by name and a
// column missing from the result reads as an empty value.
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

    // Answers the roles other than a cell's value (a row's colours, a
    // column's font) from the texts of the rule's fields in that row, in the
    // order the fields were given; a field missing from the result reads as
    // empty text. An invalid value leaves the role to the view.
    using RowRule = std::function<QVariant(int role, int column, const QStringList& texts)>;

    DatasetModel(Dataset* dataset, QList<Column> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    Dataset* dataset() const { return m_dataset; }
    const QList<Column>& columns() const { return m_columns; }
    void setRowRule(QStringList fields, RowRule rule);

private:
    void resolveColumns();

    QPointer<Dataset> m_dataset;
    QList<Column> m_columns;
    QList<int> m_columnIndex; // dataset column of each model column, -1 when missing
    QStringList m_ruleFields;
    QList<int> m_ruleIndex;
    RowRule m_rule;
    bool m_resetting = false;
};

} // namespace data
