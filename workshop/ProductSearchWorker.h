#pragma once

#include "data/ConnectionSettings.h"
#include "workshop/ProductSearchModel.h"

#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace data {
class Database;
}

// The product search's reading half: runs on the search thread with a
// connection of its own, away from the window, which it does not know: it
// hands what it read to the functions it was given.
namespace workshop {

// Where the search thread sends its rows and failures. Called on the search
// thread; whoever made them passes the values on to the window's thread.
struct ProductSearchDelivery
{
    std::function<void(quint64 generation, ProductHits rows, bool first, bool last)> chunk;
    std::function<void(quint64 generation, const QString& message)> failure;
};

// Runs the searches, one after the other, on the search thread. Every
// search carries a generation; one older than `latest` is stale: it is
// skipped, stops at its next chunk, and delivers nothing more.
class ProductSearchWorker
{
public:
    ProductSearchWorker(const data::ConnectionSettings& settings, std::shared_ptr<const std::atomic<quint64>> latest,
                        ProductSearchDelivery delivery, int firstChunk, int laterChunk);
    ~ProductSearchWorker();

    // Read by the killer on its own thread.
    std::atomic<quint64> runningGeneration{0}; // at the server now, 0 when none
    std::atomic<qint64> connectionId{0};        // the search connection's id at the server
    // The node that id belongs to (ids are per node).
    QString connectionNode() const
    {
        QMutexLocker lock(&m_nodeLock);
        return m_node;
    }

    // Search thread only.
    void run(quint64 generation, const QString& sql, const QString& pattern);
    // Closes the connection (the search thread's last job).
    void shutdown();

private:
    bool stale(quint64 generation) const { return m_latest->load() != generation; }
    void ensureConnection();

    data::ConnectionSettings m_settings;
    std::shared_ptr<const std::atomic<quint64>> m_latest;
    ProductSearchDelivery m_delivery;
    int m_firstChunk;
    int m_laterChunk;
    std::unique_ptr<data::Database> m_db;
    mutable QMutex m_nodeLock;
    QString m_node;
};

} // namespace workshop
