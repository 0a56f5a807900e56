#pragma once

#include "data/ConnectionSettings.h"

#include <QtGlobal>
#include <memory>

namespace data {
class Database;
}

namespace workshop {

class ProductSearchWorker;

// Interrupts at the server, from a second connection, a search that a newer
// one made stale, so the search thread is free for the newer one at once.
class ProductSearchKiller
{
public:
    explicit ProductSearchKiller(const data::ConnectionSettings& settings);
    ~ProductSearchKiller();

    // Kill thread only. Stops the worker's statement when one older than
    // newerGeneration runs at the server.
    void kill(const ProductSearchWorker& worker, quint64 newerGeneration);
    void shutdown();

private:
    data::ConnectionSettings m_settings;
    std::unique_ptr<data::Database> m_db;
};

} // namespace workshop
