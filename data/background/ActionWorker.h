#pragma once

#include "data/background/BackgroundThread.h"
#include "data/connection/ConnectionSettings.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace data {

class Database;

// Where a person's actions (start, finish, pause, a take-over, a parts
// request...) talk to the server: a thread of its own with a connection of
// its own, so that the window keeps painting while an action waits on a
// silent server. Qt Sql lets a connection be used only on the thread that
// opened it: the connection is made, used and closed on this thread only,
// never the window's. Jobs run one after the other.
//
// The connection gives up on a server that stops answering after
// ActionReadTimeout seconds, so that an action ends (and the person is
// told) within a bound a person can wait.
class ActionWorker
{
public:
    explicit ActionWorker(const QString& connectionName);
    ~ActionWorker();
    ActionWorker(const ActionWorker&) = delete;
    ActionWorker& operator=(const ActionWorker&) = delete;

    // The before-connect step of the worker's connection (the host from
    // sys.txt); it runs on the worker's thread, so it must say nothing.
    void setBeforeConnect(BeforeConnect step) { m_beforeConnect = std::move(step); }
    // The same step, for a person's background reads that must reach the
    // server the actions reach.
    const BeforeConnect& beforeConnect() const { return m_beforeConnect; }

    // Runs `job` on the worker's connection (opened with `settings` at its
    // first statement, closed after the job), then `done` on `receiver`'s thread, unless `receiver`
    // is gone by then. A job catches its own errors.
    void run(const ConnectionSettings& settings, std::function<void(Database&)> job, QObject* receiver,
             std::function<void()> done);

    // How long a statement of an action may wait for the server's answer.
    // Longer than a row lock's wait (Database::LockWaitTimeout), so that a
    // held row is told apart from a silent server.
    static constexpr int ActionReadTimeout = 8;

private:
    struct State;
    std::shared_ptr<State> m_state;
    BeforeConnect m_beforeConnect;
    BackgroundThread m_thread;
};

} // namespace data
