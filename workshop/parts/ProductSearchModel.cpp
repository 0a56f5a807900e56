/*
 * Holds the hits in a vector and serves them as a flat table with four columns. replace() resets
 * the whole model for a new search's first chunk, and append() reports an insert at the end for
 * each later chunk, so the view keeps its rows while more arrive.
 */
#include "workshop/parts/ProductSearchModel.h"

namespace workshop {

int ProductSearchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProductSearchModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProductSearchModel::data(const QModelIndex& index, int role) const
{
    // Only the display and edit roles carry values; other roles, and rows past the end, return
    // nothing.
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const ProductHit& h = m_rows.at(index.row());
    const QVariant* v = nullptr;
    switch (index.column()) {
    case ColCodprod: v = &h.codprod; break;
    case ColCodfabricante: v = &h.codfabricante; break;
    case ColDescricao: v = &h.descricao; break;
    case ColQtestoque: v = &h.qtestoque; break;
    default: return {};
    }
    // A NULL column is shown as an empty string instead of an invalid variant.
    return v->isNull() ? QVariant(QString()) : *v;
}

QVariant ProductSearchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case ColCodprod: return QStringLiteral("CÓDIGO");
    case ColCodfabricante: return QStringLiteral("COD.FABRICANTE");
    case ColDescricao: return QStringLiteral("DESCRIÇÃO");
    case ColQtestoque: return QStringLiteral("ESTOQUE");
    default: return {};
    }
}

void ProductSearchModel::replace(ProductHits rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ProductSearchModel::append(const ProductHits& rows)
{
    // An empty chunk returns early, because an insert whose last row is before its first row is
    // not a valid range.
    if (rows.isEmpty())
        return;
    const int first = static_cast<int>(m_rows.size());
    // For example, with 200 rows held, 2000 more are announced as rows 200 to 2199.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows += rows;
    endInsertRows();
}

} // namespace workshop
