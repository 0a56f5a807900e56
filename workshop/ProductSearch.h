#pragma once

#include "data/ConnectionSettings.h"
#include "workshop/ProductSearchModel.h"
#include "workshop/ProductSearchSql.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

namespace data {
class BackgroundThread;
}

// The product search's runner, which keeps typing fluid. The search runs at
// every keystroke over the whole product table, so it runs on a thread of
// its own with its own connection (ProductSearchWorker); a newer keystroke
// makes the running search stale, and the rows come to the grid in chunks as
// they are read.
namespace workshop {

class ProductSearchWorker;
class ProductSearchKiller;

// Runs searches for one screen. Each start() makes every earlier search
// stale: a stale search stops at its next chunk (and is interrupted at the
// server when it is still running there), and whatever it still delivers is
// dropped. The model is replaced by the first chunk of the newest search.
//
// Destroying it never waits on the server: the running search is made stale
// and interrupted, and the threads close their connections and end by
// themselves, however long the server takes to answer. Whatever they still
// read afterwards is dropped.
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
    struct Inbox;
    void onChunk(quint64 generation, const ProductHits& rows, bool first, bool last);
    void onFailed(quint64 generation, const QString& message);

    ProductSearchModel* m_model;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    std::shared_ptr<Inbox> m_inbox;
    std::shared_ptr<ProductSearchWorker> m_worker;
    std::shared_ptr<ProductSearchKiller> m_killer;
    std::unique_ptr<data::BackgroundThread> m_searchThread;
    std::unique_ptr<data::BackgroundThread> m_killThread;
    quint64 m_generation = 0;
    bool m_hasResult = false;
    bool m_running = false;
};

} // namespace workshop
