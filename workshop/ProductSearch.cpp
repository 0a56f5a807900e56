#include "workshop/ProductSearch.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Statement.h"
#include "workshop/TextHelpers.h"

#include <QSqlRecord>
#include <QThread>

namespace workshop {

QString productTypeClause(int typeIndex)
{
    switch (typeIndex) {
    case TypeProdutos:
        return QStringLiteral("\nand cadprod.revenda='S'");
    case TypeServicos:
        return QStringLiteral("\nand cadprod.revenda='N'");
    default:
        return QString();
    }
}

QString inStockClause(bool onlyInStock)
{
    return onlyInStock ? QStringLiteral("\nand cadprod.qtestoque>0") : QString();
}

QString productSearchSql(int typeIndex, bool onlyInStock)
{
    // %1 and %2 are the fixed clauses of the type choice and the stock box.
    return QStringLiteral(R"(select * from cadprod where (descricao like :descricao
or ean13 like :ean13
or referencia like :referencia
or codfabricante like :codfabricante)%1%2
and cadprod.excluido='N'
order by descricao)")
        .arg(productTypeClause(typeIndex), inStockClause(onlyInStock));
}

// ---------------------------------------------------------------------------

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
    if (rows.isEmpty())
        return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows += rows;
    endInsertRows();
}

// ---------------------------------------------------------------------------

namespace {

std::atomic<int> g_connectionCounter{0};

QString uniqueConnectionName(const char* what)
{
    return QStringLiteral("vantorel_search_%1_%2").arg(QLatin1String(what)).arg(++g_connectionCounter);
}

// The server's answer to a statement cut short by KILL QUERY.
bool isInterrupted(const data::DbError& e)
{
    return e.nativeCode().trimmed() == QLatin1String("1317");
}

} // namespace

// Lives on the search thread; owns that thread's connection.
class ProductSearchWorker : public QObject
{
public:
    ProductSearchWorker(const data::ConnectionSettings& settings, std::shared_ptr<std::atomic<quint64>> latest,
                        ProductSearch* front)
        : m_settings(settings)
        , m_latest(std::move(latest))
        , m_front(front)
    {
    }

    // Read from the killer thread.
    std::atomic<quint64> runningGeneration{0};
    std::atomic<qint64> connectionId{0};

    void run(quint64 gen, const QString& sql, const QString& pattern);
    void shutdown() { m_db.reset(); }

private:
    bool stale(quint64 gen) const { return m_latest->load() != gen; }
    void ensureConnection();
    void post(quint64 gen, ProductHits rows, bool first, bool last);
    void postFailure(quint64 gen, const QString& message);

    data::ConnectionSettings m_settings;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    ProductSearch* m_front;
    std::unique_ptr<data::Database> m_db;
};

// Lives on a second thread with a connection of its own: interrupts at the
// server a search that a newer keystroke made stale, so the search thread is
// free for the newer one at once.
class ProductSearchKiller : public QObject
{
public:
    explicit ProductSearchKiller(const data::ConnectionSettings& settings)
        : m_settings(settings)
    {
    }

    // Stops the search running at the server when one older than newerGen is.
    void kill(ProductSearchWorker* worker, quint64 newerGen)
    {
        const qint64 id = worker->connectionId.load();
        const quint64 running = worker->runningGeneration.load();
        if (id == 0 || running == 0 || running >= newerGen)
            return;
        try {
            if (!m_db) {
                m_db = std::make_unique<data::Database>(uniqueConnectionName("kill"));
                m_db->setSettings(m_settings);
            }
            data::Statement(*m_db, QStringLiteral(R"(KILL QUERY :id)")).bind(QStringLiteral("id"), id).exec();
        } catch (const data::DbError&) {
            // The search ended on its own in the meantime: nothing to stop.
        }
    }
    void shutdown() { m_db.reset(); }

private:
    data::ConnectionSettings m_settings;
    std::unique_ptr<data::Database> m_db;
};

void ProductSearchWorker::ensureConnection()
{
    if (!m_db) {
        m_db = std::make_unique<data::Database>(uniqueConnectionName("run"));
        m_db->setSettings(m_settings);
    }
    if (m_db->isOpen() && connectionId.load() != 0)
        return;
    connectionId.store(0);
    m_db->ensureOpen();
    data::Statement id(*m_db, QStringLiteral(R"(select connection_id())"));
    id.exec();
    if (id.next())
        connectionId.store(id.value(0).toLongLong());
}

void ProductSearchWorker::post(quint64 gen, ProductHits rows, bool first, bool last)
{
    QMetaObject::invokeMethod(
        m_front, [front = m_front, gen, rows = std::move(rows), first, last] { front->onChunk(gen, rows, first, last); },
        Qt::QueuedConnection);
}

void ProductSearchWorker::postFailure(quint64 gen, const QString& message)
{
    QMetaObject::invokeMethod(
        m_front, [front = m_front, gen, message] { front->onFailed(gen, message); }, Qt::QueuedConnection);
}

void ProductSearchWorker::run(quint64 gen, const QString& sql, const QString& pattern)
{
    // A later keystroke is already queued behind this one: skip it.
    if (stale(gen))
        return;
    // A kill meant for a stale search may land on this one; and a lost
    // connection is opened again. Either way the search is run once more.
    for (int attempt = 0;; ++attempt) {
        try {
            ensureConnection();
            data::Statement st(*m_db, sql);
            st.bind(QStringLiteral("descricao"), pattern)
                .bind(QStringLiteral("ean13"), pattern)
                .bind(QStringLiteral("referencia"), pattern)
                .bind(QStringLiteral("codfabricante"), pattern);
            runningGeneration.store(gen);
            try {
                st.exec();
            } catch (...) {
                runningGeneration.store(0);
                throw;
            }
            runningGeneration.store(0);
            if (stale(gen))
                return;

            const QSqlRecord rec = st.query().record();
            const int cCod = rec.indexOf(QStringLiteral("codprod"));
            const int cFab = rec.indexOf(QStringLiteral("codfabricante"));
            const int cDesc = rec.indexOf(QStringLiteral("descricao"));
            const int cEst = rec.indexOf(QStringLiteral("qtestoque"));
            ProductHits chunk;
            chunk.reserve(ProductSearch::FirstChunk);
            bool first = true;
            int limit = ProductSearch::FirstChunk;
            while (st.next()) {
                chunk.push_back({st.value(cCod), st.value(cFab), st.value(cDesc), st.value(cEst)});
                if (chunk.size() >= limit) {
                    if (stale(gen))
                        return;
                    post(gen, std::move(chunk), first, false);
                    chunk = ProductHits();
                    chunk.reserve(ProductSearch::LaterChunk);
                    first = false;
                    limit = ProductSearch::LaterChunk;
                }
            }
            if (!stale(gen))
                post(gen, std::move(chunk), first, true);
            return;
        } catch (const data::DbError& e) {
            if (stale(gen))
                return;
            if (attempt < 2 && (isInterrupted(e) || e.connectionLost()))
                continue;
            postFailure(gen, e.message());
            return;
        }
    }
}

// ---------------------------------------------------------------------------

ProductSearch::ProductSearch(const data::ConnectionSettings& settings, QObject* parent)
    : QObject(parent)
    , m_model(new ProductSearchModel(this))
    , m_thread(new QThread)
    , m_latest(std::make_shared<std::atomic<quint64>>(0))
{
    m_thread->setObjectName(QStringLiteral("product-search"));
    m_worker = new ProductSearchWorker(settings, m_latest, this);
    m_worker->moveToThread(m_thread);
    m_killerThread = new QThread;
    m_killerThread->setObjectName(QStringLiteral("product-search-kill"));
    m_killer = new ProductSearchKiller(settings);
    m_killer->moveToThread(m_killerThread);
    m_thread->start();
    m_killerThread->start();
}

ProductSearch::~ProductSearch()
{
    // Nothing more is wanted: the running search stops at its next chunk.
    m_latest->store(++m_generation);
    const auto stop = [](QThread* thread, QObject* obj, auto shutdown) {
        QMetaObject::invokeMethod(obj, shutdown, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete obj;
        delete thread;
    };
    if (m_running)
        QMetaObject::invokeMethod(m_killer, [k = m_killer, w = m_worker, g = m_generation] { k->kill(w, g); },
                                  Qt::QueuedConnection);
    stop(m_killerThread, m_killer, [k = m_killer] { k->shutdown(); });
    stop(m_thread, m_worker, [w = m_worker] { w->shutdown(); });
}

void ProductSearch::start(const QString& typed, int typeIndex, bool onlyInStock)
{
    const quint64 gen = ++m_generation;
    m_latest->store(gen);
    if (m_running)
        QMetaObject::invokeMethod(m_killer, [k = m_killer, w = m_worker, gen] { k->kill(w, gen); },
                                  Qt::QueuedConnection);
    m_running = true;
    const QString sql = productSearchSql(typeIndex, onlyInStock);
    const QString pattern = likeContainsPattern(typed);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, gen, sql, pattern] { w->run(gen, sql, pattern); },
                              Qt::QueuedConnection);
}

void ProductSearch::onChunk(quint64 generation, const ProductHits& rows, bool first, bool last)
{
    if (generation != m_generation)
        return;
    if (first) {
        m_model->replace(rows);
        m_hasResult = true;
        emit firstRowsShown();
    } else {
        m_model->append(rows);
    }
    if (last) {
        m_running = false;
        emit searchFinished();
    }
}

void ProductSearch::onFailed(quint64 generation, const QString& message)
{
    if (generation != m_generation)
        return;
    // As with a failed open: the result is closed and the grid empty.
    m_model->replace({});
    m_hasResult = false;
    m_running = false;
    emit searchFailed(message);
    emit searchFinished();
}

} // namespace workshop
