#include "data/background/BackgroundQuery.h"

#include "data/background/BackgroundThread.h"
#include "data/connection/DbError.h"
#include "data/rows/Statement.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSqlDriver>

#include <algorithm>
#include <atomic>
#include <mutex>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <link.h>
#endif
#endif

namespace data {

namespace {

std::atomic<int> g_queries{0};

bool isInterrupted(const DbError& e)
{
    // The server's answer to a statement stopped by KILL QUERY.
    return e.nativeCode().trimmed() == QLatin1String("1317");
}

#ifdef Q_OS_UNIX
// The client library's mysql_get_socket. The SQL driver loads the library
// privately, so the function is looked up among the loaded objects rather
// than linked: the program keeps needing the driver only.
using GetSocket = int (*)(void*);

#ifdef Q_OS_LINUX
int findClientLibrary(dl_phdr_info* info, size_t, void* found)
{
    const QByteArray name(info->dlpi_name);
    if (name.contains("libmariadb") || name.contains("libmysqlclient")) {
        *static_cast<QByteArray*>(found) = name;
        return 1;
    }
    return 0;
}
#endif

GetSocket getSocketFunction()
{
    static const GetSocket f = []() -> GetSocket {
        if (void* s = dlsym(RTLD_DEFAULT, "mysql_get_socket"))
            return reinterpret_cast<GetSocket>(s);
#ifdef Q_OS_LINUX
        QByteArray path;
        dl_iterate_phdr(&findClientLibrary, &path);
        if (path.isEmpty())
            return nullptr;
        // Already loaded: only a reference to it, never unloaded.
        void* lib = dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (!lib)
            return nullptr;
        return reinterpret_cast<GetSocket>(dlsym(lib, "mysql_get_socket"));
#else
        return nullptr;
#endif
    }();
    return f;
}

// A second descriptor for the connection's socket, or -1. Shutting it down
// wakes a read blocked on the first; holding it keeps the number from being
// given to another file meanwhile.
int duplicateSocket(const QSqlDatabase& db)
{
    const QSqlDriver* driver = db.driver();
    if (!driver)
        return -1;
    const QVariant h = driver->handle();
    // Named after the typedef or the struct, as the Qt version registers it.
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return -1;
    void* mysql = *static_cast<void* const*>(h.constData());
    const GetSocket getSocket = getSocketFunction();
    if (!mysql || !getSocket)
        return -1;
    const int fd = getSocket(mysql);
    return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
#else
int duplicateSocket(const QSqlDatabase&)
{
    return -1;
}
#endif

// The socket of the statement a connection runs now, for a stop to shut.
class SocketHold
{
public:
    ~SocketHold() { release(); }

    void hold(const QSqlDatabase& db, const std::atomic<bool>& stopping)
    {
        const int fd = duplicateSocket(db);
        std::lock_guard<std::mutex> lock(m_lock);
        closeHeld();
        m_fd = fd;
        // A stop that came just before is not missed.
        if (stopping.load())
            shutHeld();
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        closeHeld();
    }
    void shut()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        shutHeld();
    }

private:
    void closeHeld()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
        m_fd = -1;
    }
    void shutHeld()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
#endif
    }

    std::mutex m_lock;
    int m_fd = -1;
};

} // namespace

struct BackgroundQuery::State
{
    QString connectionName;
    ConnectionSettings settings;
    BeforeConnect beforeConnect;
    int readTimeout = Database::ReadTimeout;

    std::atomic<quint64> latest{0};
    std::atomic<quint64> running{0};     // generation whose statement is at the server, 0 when none
    std::atomic<qint64> connectionId{0}; // the query connection's id at the server
    std::atomic<qint64> answeredAt{0};   // answerClockMs() of the server's last answer
    void answered() { answeredAt.store(answerClockMs()); }
    std::atomic<bool> stopping{false};
    // The query connection's node: on a cluster an id means something only
    // on its own node, so the stop must be sent there.
    std::mutex nodeLock;
    QString node;
    QString queryNode()
    {
        std::lock_guard<std::mutex> lock(nodeLock);
        return node;
    }

    // Query thread only.
    std::unique_ptr<Database> db;
    bool openAllowed = false;
    SocketHold querySocket;
    // Kill thread only.
    std::unique_ptr<Database> killDb;
    SocketHold killSocket;

    // Cleared, under the lock, when the receiver or the query goes.
    std::mutex receiverLock;
    QObject* receiver = nullptr;

    std::unique_ptr<Database> makeDatabase(const QString& role, const bool* openAllowed)
    {
        auto d = std::make_unique<Database>(connectionName + QLatin1Char('_') + role);
        d->setSettings(settings);
        d->setReadTimeout(readTimeout);
        // The query connection opens only when Run asks (never a silent
        // reopen inside Statement, so that this side knows every session it
        // runs on: its id, its socket), and never once stopping. The kill
        // connection may still open to stop a statement.
        d->setBeforeConnect([this, openAllowed](ConnectionSettings& s) {
            if (openAllowed && (stopping.load() || !*openAllowed))
                return false;
            return beforeConnect ? beforeConnect(s) : true;
        });
        return d;
    }
};

BackgroundQuery::BackgroundQuery(QObject* receiver, const QString& name, const ConnectionSettings& settings,
                                 BeforeConnect beforeConnect, int readTimeout)
    : m_state(std::make_shared<State>())
    , m_thread(std::make_unique<BackgroundThread>(name))
    , m_name(name)
{
    m_state->connectionName = QStringLiteral("vantorel_%1_%2").arg(name).arg(++g_queries);
    m_state->settings = settings;
    m_state->beforeConnect = std::move(beforeConnect);
    m_state->readTimeout = readTimeout;
    m_state->receiver = receiver;
    if (receiver) {
        m_receiverGone = QObject::connect(receiver, &QObject::destroyed, [state = m_state] {
            std::lock_guard<std::mutex> lock(state->receiverLock);
            state->receiver = nullptr;
        });
    }
    m_thread->setLastJob([state = m_state] {
        state->querySocket.release();
        state->db.reset();
    });
}

BackgroundQuery::~BackgroundQuery()
{
    if (!m_stopBegun)
        stop();
    // Threads still blocked are abandoned here (see BackgroundThread).
}

qint64 BackgroundQuery::connectionId() const
{
    return m_state->connectionId.load();
}

qint64 BackgroundQuery::lastAnswerMs() const
{
    return m_state->answeredAt.load();
}

qint64 BackgroundQuery::answerClockMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0, which stands for "no answer yet".
    return clock.elapsed() + 1;
}

quint64 BackgroundQuery::latest() const
{
    return m_state->latest.load();
}

quint64 BackgroundQuery::start(Job job)
{
    if (m_stopBegun)
        return 0;
    const quint64 gen = m_state->latest.fetch_add(1) + 1;
    postKill(false);
    m_thread->post([state = m_state, gen, job = std::move(job)] {
        // A newer request is already queued behind this one.
        if (state->stopping.load() || state->latest.load() != gen)
            return;
        Run run(state, gen);
        // The socket is at hand for a stop during the whole job, whatever
        // statement it runs.
        if (state->db && state->db->isOpen())
            state->querySocket.hold(state->db->handle(), state->stopping);
        try {
            job(run);
        } catch (const Stale&) {
        } catch (const DbError&) {
            // A job reports its own failures; one it let through has no
            // one left to tell.
        }
        state->querySocket.release();
    });
    return gen;
}

void BackgroundQuery::cancel()
{
    if (m_stopBegun)
        return;
    m_state->latest.fetch_add(1);
    postKill(false);
}

void BackgroundQuery::postKill(bool atStop)
{
    if (m_state->running.load() == 0)
        return;
    // Made the first time a statement is to be stopped: most queries never
    // need one.
    if (!m_killThread) {
        m_killThread = std::make_unique<BackgroundThread>(m_name + QStringLiteral("-kill"));
        m_killThread->setLastJob([state = m_state] {
            state->killSocket.release();
            state->killDb.reset();
        });
    }
    m_killThread->post([state = m_state, atStop, id = m_state->connectionId.load()] {
        State& s = *state;
        if (id == 0)
            return;
        if (!atStop) {
            const quint64 running = s.running.load();
            if (running == 0 || running >= s.latest.load() || s.connectionId.load() != id)
                return;
        }
        try {
            // At a stop too: the server is spared a statement nobody reads.
            if (!s.killDb)
                s.killDb = s.makeDatabase(QStringLiteral("kill"), nullptr);
            s.killDb->setOnlyNode(s.queryNode());
            s.killDb->ensureOpen();
            s.killSocket.hold(s.killDb->handle(), s.stopping);
            Statement(*s.killDb, QStringLiteral(R"(KILL QUERY :id)")).bind(QStringLiteral("id"), id).exec();
        } catch (const DbError&) {
            // It ended on its own in the meantime, or the server does not
            // answer: nothing to stop, and the query thread goes on.
        }
        s.killSocket.release();
    });
}

void BackgroundQuery::beginStop()
{
    if (m_stopBegun)
        return;
    m_stopBegun = true;
    m_state->stopping.store(true);
    m_state->latest.fetch_add(1);
    QObject::disconnect(m_receiverGone);
    {
        std::lock_guard<std::mutex> lock(m_state->receiverLock);
        m_state->receiver = nullptr;
    }
    postKill(true);
    // A thread waiting on a server that stopped answering wakes now.
    m_state->querySocket.shut();
    m_thread->stop(0);
    if (m_killThread)
        m_killThread->stop(0);
}

bool BackgroundQuery::finishStop(qint64 deadlineMs)
{
    const QDeadlineTimer deadline(std::max<qint64>(deadlineMs - QDateTime::currentMSecsSinceEpoch(), 0));
    const QDeadlineTimer half(deadline.remainingTime() / 2);
    m_thread->waitStopped(static_cast<int>(half.remainingTime()));
    if (m_killThread && !m_killThread->waitStopped(static_cast<int>(half.remainingTime())))
        m_state->killSocket.shut();
    const bool query = m_thread->waitStopped(static_cast<int>(deadline.remainingTime()));
    const bool kill = !m_killThread || m_killThread->waitStopped(static_cast<int>(deadline.remainingTime()));
    return query && kill;
}

bool BackgroundQuery::stop(int waitMs)
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + waitMs;
    beginStop();
    return finishStop(deadline);
}

BackgroundQuery::Run::Run(std::shared_ptr<State> state, quint64 generation)
    : m_state(std::move(state))
    , m_generation(generation)
{
}

bool BackgroundQuery::Run::stale() const
{
    return m_state->stopping.load() || m_state->latest.load() != m_generation;
}

void BackgroundQuery::Run::checkpoint() const
{
    if (stale())
        throw Stale{};
}

Database& BackgroundQuery::Run::db()
{
    State& s = *m_state;
    if (!s.db)
        s.db = s.makeDatabase(QStringLiteral("run"), &s.openAllowed);
    return *s.db;
}

bool BackgroundQuery::Run::connect()
{
    State& s = *m_state;
    Database& d = db();
    if (d.isOpen() && s.connectionId.load() != 0)
        return false;
    s.connectionId.store(0);
    s.openAllowed = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{s.openAllowed};
    d.close();
    d.ensureOpen();
    s.answered();
    Statement id(d, QStringLiteral(R"(select connection_id())"));
    id.exec();
    s.answered();
    if (id.next()) {
        {
            std::lock_guard<std::mutex> lock(s.nodeLock);
            s.node = d.nodeInUse();
        }
        s.connectionId.store(id.value(0).toLongLong());
    }
    s.querySocket.hold(d.handle(), s.stopping);
    return true;
}

void BackgroundQuery::Run::exec(Statement& statement)
{
    State& s = *m_state;
    for (int attempt = 0;; ++attempt) {
        checkpoint();
        try {
            connect();
            s.running.store(m_generation);
            statement.exec();
            s.running.store(0);
            s.answered();
            return;
        } catch (const DbError& e) {
            s.running.store(0);
            if (!db().isOpen())
                s.connectionId.store(0);
            if (stale())
                throw Stale{e.nativeCode()};
            // A stop meant for an older job may have landed on this one; a
            // dropped connection is opened again.
            if (attempt < 2 && (isInterrupted(e) || e.connectionLost()))
                continue;
            throw;
        }
    }
}

void BackgroundQuery::Run::deliver(std::function<void()> onReceiverThread)
{
    checkpoint();
    auto once = [state = m_state, gen = m_generation, f = std::move(onReceiverThread)] {
        if (!state->stopping.load() && state->latest.load() == gen)
            f();
    };
    std::lock_guard<std::mutex> lock(m_state->receiverLock);
    if (m_state->receiver)
        QMetaObject::invokeMethod(m_state->receiver, std::move(once), Qt::QueuedConnection);
}

} // namespace data
