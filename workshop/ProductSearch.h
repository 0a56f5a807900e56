#pragma once

#include "data/ConnectionSettings.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>

class QThread;

// The product search: the statement, the result as the grid shows it, and
// the runner that keeps typing fluid. The search runs at every keystroke
// over the whole product table, so it runs on a thread of its own with its
// own connection; a newer keystroke makes the running search stale, and the
// rows come to the grid in chunks as they are read.
namespace workshop {

// Position of the type choice: "PRODUTOS", "SERVIÇOS", "TODOS".
enum ProductTypeChoice { TypeNone = -1, TypeProdutos = 0, TypeServicos = 1, TypeTodos = 2 };

// The type clause for the chosen entry (fixed text, nothing typed in it).
QString productTypeClause(int typeIndex);
// The stock clause for the check box.
QString inStockClause(bool onlyInStock);

// The search statement. The typed text is bound four times (:descricao,
// :ean13, :referencia, :codfabricante) as likeContainsPattern(text).
QString productSearchSql(int typeIndex, bool onlyInStock);

// One row of the result as the grid shows it.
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

class ProductSearchWorker;
class ProductSearchKiller;

// Runs searches for one screen. Each start() makes every earlier search
// stale: a stale search stops at its next chunk (and is interrupted at the
// server when it is still running there), and whatever it still delivers is
// dropped. The model is replaced by the first chunk of the newest search.
class ProductSearch : public QObject
{
    Q_OBJECT
public:
    // Chunk sizes: the first rows at once, the rest in larger steps.
    static constexpr int FirstChunk = 200;
    static constexpr int LaterChunk = 2000;

    explicit ProductSearch(const data::ConnectionSettings& settings, QObject* parent = nullptr);
    ~ProductSearch() override;

    void start(const QString& typed, int typeIndex, bool onlyInStock);

    ProductSearchModel* model() const { return m_model; }
    // A search has delivered a result at least once (the grid was filled).
    bool hasResult() const { return m_hasResult; }
    bool isRunning() const { return m_running; }
    quint64 generation() const { return m_generation; }

signals:
    void firstRowsShown();           // the newest search's first chunk is in the model
    void searchFinished();           // the newest search delivered all its rows, or failed
    void searchFailed(const QString& message);

private:
    friend class ProductSearchWorker;
    void onChunk(quint64 generation, const ProductHits& rows, bool first, bool last);
    void onFailed(quint64 generation, const QString& message);

    ProductSearchModel* m_model;
    QThread* m_thread;
    ProductSearchWorker* m_worker;
    QThread* m_killerThread;
    ProductSearchKiller* m_killer;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    quint64 m_generation = 0;
    bool m_hasResult = false;
    bool m_running = false;
};

} // namespace workshop
