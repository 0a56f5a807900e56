#include "workshop/ProductSearchKiller.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Statement.h"
#include "workshop/ProductSearchWorker.h"

#include <atomic>

namespace workshop {

namespace {
std::atomic<int> g_connections{0};
}

ProductSearchKiller::ProductSearchKiller(const data::ConnectionSettings& settings)
    : m_settings(settings)
{
}

ProductSearchKiller::~ProductSearchKiller() = default;

void ProductSearchKiller::kill(const ProductSearchWorker& worker, quint64 newerGen)
{
    const qint64 id = worker.connectionId.load();
    const quint64 running = worker.runningGeneration.load();
    if (id == 0 || running == 0 || running >= newerGen)
        return;
    try {
        if (!m_db) {
            m_db = std::make_unique<data::Database>(QStringLiteral("vantorel_search_kill_%1").arg(++g_connections));
            m_db->setSettings(m_settings);
        }
        m_db->setOnlyNode(worker.connectionNode());
        data::Statement(*m_db, QStringLiteral(R"(KILL QUERY :id)")).bind(QStringLiteral("id"), id).exec();
    } catch (const data::DbError&) {
        // The search ended on its own in the meantime, or the server does
        // not answer: nothing to stop, and the search thread goes on.
    }
}

void ProductSearchKiller::shutdown()
{
    m_db.reset();
}

} // namespace workshop
