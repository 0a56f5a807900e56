#pragma once

#include "data/connection/ConnectionSettings.h"
#include "data/connection/Database.h"
#include "data/rows/RowReader.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace data {

class BackgroundThread;
class Statement;

// Reads for one receiver away from its thread, on a thread and a connection
// of its own, so that a slow or silent server never freezes the window.
//
// The newest request wins: start() makes every earlier job stale. A stale
// job not begun yet is skipped; one whose statement runs at the server is
// stopped there (KILL QUERY, sent from a second connection); whatever it
// still hands over is dropped. Results reach the receiver on the receiver's
// thread, and are dropped once the receiver is gone.
//
// Connections are opened through Database and its before-connect step, so
// whatever chooses the server for the window's connection chooses it here.
//
// stop() (also run by the destructor) ends it within a bound: the running
// statement is stopped at the server, and its socket is shut so that a
// thread waiting on a server that stopped answering wakes at once. A thread
// still blocked after the bound (connecting to a silent server) is left to
// end on its own, holding its state by shared pointer (see BackgroundThread).
class BackgroundQuery
{
public:
    using BeforeConnect = std::function<bool(ConnectionSettings&)>;

    // What a job runs with, on the query's thread.
    class Run;
    using Job = std::function<void(Run&)>;

    // Thrown inside a job by Run when a newer request made it stale; the
    // job's runner catches it, so a job only lets it pass.
    struct Stale
    {
        // The server's code when a statement ended because it went stale
        // (1317 when it was stopped there); empty otherwise.
        QString nativeCode;
    };

    BackgroundQuery(QObject* receiver, const QString& name, const ConnectionSettings& settings,
                    BeforeConnect beforeConnect = {}, int readTimeout = Database::ReadTimeout);
    ~BackgroundQuery();
    BackgroundQuery(const BackgroundQuery&) = delete;
    BackgroundQuery& operator=(const BackgroundQuery&) = delete;

    // Queues a job and makes every earlier one stale. Returns its generation.
    quint64 start(Job job);
    // Makes every job stale without starting another.
    void cancel();
    // The generation of the newest request.
    quint64 latest() const;

    // Interrupts whatever runs and lets the threads end; returns at once.
    // Nothing is delivered afterwards and no job runs.
    void beginStop();
    // beginStop(), then waits at most `waitMs` for both threads. True when
    // they ended.
    bool stop(int waitMs = StopWaitMs);
    // The rest of a stop begun with beginStop(): waits until `deadline`.
    bool finishStop(qint64 deadlineMs);

    static constexpr int StopWaitMs = 500;

    // The query connection's id at the server (its processlist row); 0
    // before the first job connected.
    qint64 connectionId() const;

    // When the server last answered this query's connection (a connection
    // opened, a statement ended), on the monotonic clock of
    // answerClockMs(); 0 before the first answer. A watchdog reads it to
    // tell a server gone silent from one still working through a job.
    qint64 lastAnswerMs() const;
    static qint64 answerClockMs();

    struct State;

private:
    void postKill(bool always);

    std::shared_ptr<State> m_state;
    std::unique_ptr<BackgroundThread> m_thread;
    std::unique_ptr<BackgroundThread> m_killThread;
    QString m_name;
    QMetaObject::Connection m_receiverGone;
    bool m_stopBegun = false;
};

class BackgroundQuery::Run
{
public:
    Run(std::shared_ptr<BackgroundQuery::State> state, quint64 generation);

    quint64 generation() const { return m_generation; }
    // A newer request was made, or the query is stopping.
    bool stale() const;
    // Throws Stale when stale().
    void checkpoint() const;

    // The query's connection, opened when closed. True when this call
    // opened a new session (a first connection or one after a loss).
    bool connect();
    Database& db();

    // Runs a statement made on db() so that a newer request or a stop can
    // interrupt it. A statement interrupted for an older job, or whose
    // connection dropped, is run again (a read). Throws DbError, or Stale
    // when the job went stale meanwhile.
    void exec(Statement& statement);

    // Hands `onReceiverThread` to the receiver's thread. Dropped when the
    // job is stale by then or the receiver is gone. Throws Stale when the
    // job is stale already, so a job reading in chunks ends there.
    void deliver(std::function<void()> onReceiverThread);

private:
    std::shared_ptr<BackgroundQuery::State> m_state;
    quint64 m_generation;
};

} // namespace data
