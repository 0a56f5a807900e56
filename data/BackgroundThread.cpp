#include "data/BackgroundThread.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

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

BackgroundThread::BackgroundThread(const QString& name)
    : m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    // Before any job: the thread's work gives way to the window's.
    QObject::connect(m_thread, &QThread::started, m_context, &yieldToTheWindow, Qt::DirectConnection);
    m_thread->start();
}

BackgroundThread::~BackgroundThread()
{
    QThread* thread = m_thread;
    QObject* context = m_context;
    // The last job ends the thread's loop itself, so that it runs after
    // every job posted before it, however long those take.
    post([last = std::move(m_last)] {
        if (last)
            last();
        QThread::currentThread()->quit();
    });
    if (thread->wait(m_stopWaitMs)) {
        delete context;
        delete thread;
        return;
    }
    // Still waiting on the server: it cleans up when it ends.
    auto done = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(thread, &QThread::finished, thread, [thread, context, done] {
        if (done->exchange(true))
            return;
        delete context;
        thread->deleteLater();
    });
    if (thread->isFinished() && !done->exchange(true)) {
        thread->wait();
        delete context;
        delete thread;
    }
}

void BackgroundThread::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

} // namespace data
