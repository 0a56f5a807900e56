#include "workshop/ProductSearch.h"

#include "data/BackgroundThread.h"
#include "workshop/ProductSearchKiller.h"
#include "workshop/ProductSearchWorker.h"
#include "workshop/TextHelpers.h"

#include <mutex>

namespace workshop {

// What the search thread reaches the runner through. The runner clears
// `front` (under the lock) when it goes, so a result read after that is
// dropped on the search thread; one posted before is dropped with the
// runner's pending events.
struct ProductSearch::Inbox
{
    std::mutex mutex;
    ProductSearch* front = nullptr;

    template <typename F> void post(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!front)
            return;
        QMetaObject::invokeMethod(
            front, [front = front, f = std::forward<F>(f)]() mutable { f(front); }, Qt::QueuedConnection);
    }
};

ProductSearch::ProductSearch(const data::ConnectionSettings& settings, QObject* parent)
    : QObject(parent)
    , m_model(new ProductSearchModel(this))
    , m_latest(std::make_shared<std::atomic<quint64>>(0))
    , m_inbox(std::make_shared<Inbox>())
{
    m_inbox->front = this;
    ProductSearchDelivery delivery;
    delivery.chunk = [inbox = m_inbox](quint64 gen, ProductHits rows, bool first, bool last) {
        inbox->post([gen, rows = std::move(rows), first, last](ProductSearch* s) { s->onChunk(gen, rows, first, last); });
    };
    delivery.failure = [inbox = m_inbox](quint64 gen, const QString& message) {
        inbox->post([gen, message](ProductSearch* s) { s->onFailed(gen, message); });
    };
    m_worker = std::make_shared<ProductSearchWorker>(settings, m_latest, std::move(delivery), FirstChunk, LaterChunk);
    m_killer = std::make_shared<ProductSearchKiller>(settings);
    m_searchThread = std::make_unique<data::BackgroundThread>(QStringLiteral("product-search"));
    m_searchThread->setLastJob([worker = m_worker] { worker->shutdown(); });
    m_killThread = std::make_unique<data::BackgroundThread>(QStringLiteral("product-search-kill"));
    m_killThread->setLastJob([killer = m_killer] { killer->shutdown(); });
    // Closing waits a moment for the search thread only (a stop sent on
    // close usually ends its statement within it), not for both in turn.
    m_killThread->setStopWait(0);
}

ProductSearch::~ProductSearch()
{
    {
        std::lock_guard<std::mutex> lock(m_inbox->mutex);
        m_inbox->front = nullptr;
    }
    // Nothing more is wanted: the running search stops at its next chunk,
    // and is interrupted at the server when it is still running there.
    m_latest->store(++m_generation);
    if (m_running)
        m_killThread->post([killer = m_killer, worker = m_worker, gen = m_generation] { killer->kill(*worker, gen); });
    // A moment at most; a thread still waiting on the server closes its
    // connection and ends when the server answers or gives up.
    m_killThread.reset();
    m_searchThread.reset();
}

void ProductSearch::start(const QString& typed, int typeIndex, bool onlyInStock)
{
    const quint64 gen = ++m_generation;
    m_latest->store(gen);
    if (m_running)
        m_killThread->post([killer = m_killer, worker = m_worker, gen] { killer->kill(*worker, gen); });
    m_running = true;
    m_searchThread->post([worker = m_worker, gen, sql = productSearchSql(typeIndex, onlyInStock),
                          pattern = likeContainsPattern(typed)] { worker->run(gen, sql, pattern); });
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
