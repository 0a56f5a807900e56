#include "data/BackgroundThread.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace data {

BackgroundThread::BackgroundThread(const QString& name)
    : m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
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
