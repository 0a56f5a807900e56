#include "data/background/BackgroundThread.h"

#include "data/AppLog.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace data {

void yieldToTheWindow()
{
#ifdef Q_OS_LINUX
    // Per thread on Linux: the calling thread's nice value. Qt's thread
    // priorities do nothing under the default scheduler.
    // Never raised: a program started at a lower priority keeps it.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    if (getpriority(PRIO_PROCESS, tid) < BackgroundNice)
        setpriority(PRIO_PROCESS, tid, BackgroundNice);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

namespace {

// Abandoned threads and their job contexts, freed only once their thread has
// ended. The list itself is never freed, so no order of freeing globals at
// exit can pull it from under a late call.
struct Abandoned
{
    QThread* thread;
    QObject* context;
};
QBasicMutex g_abandonedLock;
QList<Abandoned>* g_abandoned = nullptr;
// Every thread still owned by its object, so that the program's end can stop
// and count them before it decides how to end, whatever order the objects
// that own them are destroyed in afterwards.
QList<BackgroundThread*>* g_owned = nullptr;

// Frees the abandoned threads that have ended since. Caller holds the lock.
int reapAbandoned()
{
    if (!g_abandoned)
        return 0;
    for (qsizetype i = g_abandoned->size() - 1; i >= 0; --i) {
        const Abandoned a = g_abandoned->at(i);
        if (!a.thread->isFinished())
            continue;
        a.thread->wait();
        delete a.context;
        delete a.thread;
        g_abandoned->removeAt(i);
    }
    return static_cast<int>(g_abandoned->size());
}

} // namespace

BackgroundThread::BackgroundThread(const QString& name)
    : m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    // Before any job: the thread's work gives way to the window's.
    QObject::connect(m_thread, &QThread::started, m_context, &yieldToTheWindow, Qt::DirectConnection);
    m_thread->start();
    QMutexLocker lock(&g_abandonedLock);
    if (!g_owned)
        g_owned = new QList<BackgroundThread*>;
    g_owned->append(this);
}

BackgroundThread::~BackgroundThread()
{
    {
        QMutexLocker lock(&g_abandonedLock);
        if (g_owned)
            g_owned->removeOne(this);
    }
    if (!m_stopAsked)
        stop(m_stopWaitMs);
    if (!waitStopped(0))
        abandon();
}

bool BackgroundThread::stop(int waitMs)
{
    if (!m_stopAsked) {
        m_stopAsked = true;
        // The last job ends the thread's loop itself, so that it runs after
        // every job posted before it, however long those take.
        post([last = std::move(m_last)] {
            if (last)
                last();
            QThread::currentThread()->quit();
        });
    }
    return waitStopped(waitMs);
}

bool BackgroundThread::waitStopped(int waitMs)
{
    if (!m_thread)
        return true;
    m_thread->wait(QDeadlineTimer(std::max(waitMs, 0)));
    if (!m_thread->isFinished())
        return false;
    m_thread->wait();
    delete m_context;
    delete m_thread;
    m_thread = nullptr;
    m_context = nullptr;
    return true;
}

void BackgroundThread::abandon()
{
    QMutexLocker lock(&g_abandonedLock);
    if (!g_abandoned)
        g_abandoned = new QList<Abandoned>;
    reapAbandoned();
    g_abandoned->append({m_thread, m_context});
    m_thread = nullptr;
    m_context = nullptr;
}

int BackgroundThread::stillRunning()
{
    QMutexLocker lock(&g_abandonedLock);
    return reapAbandoned();
}

int BackgroundThread::stopAll(int waitMs)
{
    QList<BackgroundThread*> owned;
    {
        QMutexLocker lock(&g_abandonedLock);
        if (g_owned)
            owned = *g_owned;
    }
    const QDeadlineTimer deadline(std::max(waitMs, 0));
    for (BackgroundThread* t : owned)
        t->stop(0);
    int running = 0;
    for (BackgroundThread* t : owned)
        if (!t->waitStopped(static_cast<int>(deadline.remainingTime())))
            ++running;
    return running + stillRunning();
}

int endProcess(int code)
{
    // Stop first, then count, then decide: a thread still waiting on the
    // server now (its owner's stop gave up on it, or nobody stopped it) may
    // wake after the globals are gone.
    if (BackgroundThread::stopAll(BackgroundThread::StopWaitMs) == 0)
        return code;
    applog::note(QStringLiteral("fim do programa com uma leitura ainda presa no servidor"));
    std::fflush(nullptr);
    std::_Exit(code);
}

void BackgroundThread::post(std::function<void()> job)
{
    if (!m_context)
        return;
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

} // namespace data
