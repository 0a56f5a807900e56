#pragma once

#include <QAbstractTableModel>
#include <QVariant>
#include <QVector>

// The product search's result as the grid shows it.
namespace workshop {

// One row of the result.
struct ProductHit
{
    QVariant codprod;
    QVariant codfabricante;
    QVariant descricao;
    QVariant qtestoque;
};
using ProductHits = QVector<ProductHit>;

// The grid's columns: CÓDIGO, COD.FABRICANTE, DESCRIÇÃO, ESTOQUE.
class ProductSearchModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColCodprod, ColCodfabricante, ColDescricao, ColQtestoque, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void replace(ProductHits rows);
    void append(const ProductHits& rows);
    const ProductHit& hit(int row) const { return m_rows.at(row); }

private:
    ProductHits m_rows;
};

} // namespace workshop
