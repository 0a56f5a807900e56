#include "data/background/ActionWorker.h"

#include "data/connection/Database.h"

#include <QObject>

namespace data {

// Lives as long as a job may still use it: an abandoned thread keeps it.
struct ActionWorker::State
{
    QString name;
    std::unique_ptr<Database> db; // made, used and freed on the worker's thread
};

ActionWorker::ActionWorker(const QString& connectionName)
    : m_state(std::make_shared<State>())
    , m_thread(connectionName)
{
    m_state->name = connectionName;
    // The connection is closed on the thread that opened it.
    m_thread.setLastJob([state = m_state] { state->db.reset(); });
    // An action under way is waited for up to its own bound.
    m_thread.setStopWait((ActionReadTimeout + Database::ConnectTimeout) * 1000);
}

ActionWorker::~ActionWorker() = default;

void ActionWorker::run(const ConnectionSettings& settings, std::function<void(Database&)> job, QObject* receiver,
                       std::function<void()> done)
{
    m_thread.post([state = m_state, settings, before = m_beforeConnect, job = std::move(job),
                   receiver = QPointer<QObject>(receiver), done = std::move(done)]() mutable {
        if (!state->db) {
            state->db = std::make_unique<Database>(state->name);
            state->db->setReadTimeout(ActionReadTimeout);
        }
        Database& db = *state->db;
        // The window's settings as they are now; an open connection is kept
        // (they take effect at its next open).
        db.setSettings(settings);
        db.setBeforeConnect(before);
        job(db);
        // Each action opens its connection afresh: one to a server that has
        // gone silent since gives up within the connection's own bounds,
        // and no idle session is left on the server between actions.
        db.close();
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(done), Qt::QueuedConnection);
    });
}

} // namespace data
