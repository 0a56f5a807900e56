/*
 * Runs product searches on the search thread over a connection of its own and streams the rows, in
 * chunks, to the delivery functions, dropping any search whose generation is no longer the latest.
 * It publishes the connection id and its node (node under a mutex, id atomic) and, through an
 * atomic, the generation running at the server, so the killer on its own thread can interrupt a
 * stale statement. A run is retried at most twice after an interrupt or a lost connection, then
 * its error is delivered.
 */
#include "workshop/ProductSearchWorker.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Statement.h"

#include <QSqlRecord>

namespace workshop {

namespace {

// Numbers the connections the workers open, so each gets a distinct connection name; the
// pre-increment makes the first one 1.
std::atomic<int> g_connections{0};

// The server's answer to a statement cut short by KILL QUERY.
bool isInterrupted(const data::DbError& e)
{
    return e.nativeCode().trimmed() == QLatin1String("1317");
}

} // namespace

ProductSearchWorker::ProductSearchWorker(const data::ConnectionSettings& settings,
                                         std::shared_ptr<const std::atomic<quint64>> latest,
                                         ProductSearchDelivery delivery, int firstChunk, int laterChunk)
    : m_settings(settings)
    , m_latest(std::move(latest))
    , m_delivery(std::move(delivery))
    , m_firstChunk(firstChunk)
    , m_laterChunk(laterChunk)
{
}

ProductSearchWorker::~ProductSearchWorker() = default;

void ProductSearchWorker::shutdown()
{
    m_db.reset();
    // With the id back at 0 the killer finds no connection to aim at once this one is gone.
    connectionId.store(0);
}

void ProductSearchWorker::ensureConnection()
{
    if (!m_db) {
        m_db = std::make_unique<data::Database>(QStringLiteral("vantorel_search_run_%1").arg(++g_connections));
        m_db->setSettings(m_settings);
    }
    // An open connection is reused only when its id was read; an id of 0 means it was never read
    // or was cleared, so the connection is opened again and the id read anew.
    if (m_db->isOpen() && connectionId.load() != 0)
        return;
    // Cleared before reopening so the killer, reading it on its own thread, never aims at a
    // connection that is being replaced.
    connectionId.store(0);
    m_db->ensureOpen();
    data::Statement id(*m_db, QStringLiteral(R"(select connection_id())"));
    id.exec();
    if (id.next()) {
        QMutexLocker lock(&m_nodeLock);
        m_node = m_db->nodeInUse();
        connectionId.store(id.value(0).toLongLong());
    }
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
            // Tells the killer which generation is at the server; it is cleared on both the
            // failing and the normal exit of exec, so a statement already done is never the target
            // of a kill.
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
            chunk.reserve(m_firstChunk);
            bool first = true;
            // The first chunk is small and later ones larger: with firstChunk 50, laterChunk 500
            // and 1,200 rows the chunks are 50 (first), 500, 500, then 150 with last set. With
            // exactly 50 rows, or none, the final call carries an empty chunk.
            int limit = m_firstChunk;
            while (st.next()) {
                chunk.push_back({st.value(cCod), st.value(cFab), st.value(cDesc), st.value(cEst)});
                if (chunk.size() >= limit) {
                    if (stale(gen))
                        return;
                    m_delivery.chunk(gen, std::move(chunk), first, false);
                    chunk = ProductHits();
                    chunk.reserve(m_laterChunk);
                    first = false;
                    limit = m_laterChunk;
                }
            }
            if (!stale(gen))
                m_delivery.chunk(gen, std::move(chunk), first, true);
            return;
        } catch (const data::DbError& e) {
            // A stale search's error, including the interrupt the killer caused, is swallowed:
            // nothing more is delivered for it.
            if (stale(gen))
                return;
            // Attempts 0 and 1 retry, so the statement runs at most three times before the failure
            // is delivered.
            if (attempt < 2 && (isInterrupted(e) || e.connectionLost()))
                continue;
            m_delivery.failure(gen, e.message());
            return;
        }
    }
}

} // namespace workshop
