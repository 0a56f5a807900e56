#pragma once

#include <QString>
#include <functional>

class QThread;
class QObject;

namespace data {

// Lowers the calling thread's priority below the window's thread, so that a
// workstation's cores busy reading or freeing a big refresh never keep the
// window from its events. Background work finishes a little later instead.
void yieldToTheWindow();
constexpr int BackgroundNice = 10;

// A thread of its own that runs jobs one after the other, in the order they
// were posted, below the window's priority (yieldToTheWindow). For work that may wait on the database server: stopping it
// never waits longer than a moment, and a job still waiting on a silent
// server is left to end on its own (the thread then cleans up after itself).
class BackgroundThread
{
public:
    explicit BackgroundThread(const QString& name);
    // Posts `last` (which releases what the thread's jobs hold, such as
    // their connection) and lets the thread end after it; waits at most
    // `waitMs` for that.
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    void post(std::function<void()> job);
    // Runs on the thread as its last job.
    void setLastJob(std::function<void()> last) { m_last = std::move(last); }
    // How long stopping waits for the last job (StopWaitMs unless set): 0
    // for a thread whose jobs end soon enough but that nobody waits for,
    // when another thread stopped at the same time already waits a moment.
    void setStopWait(int ms) { m_stopWaitMs = ms; }

    static constexpr int StopWaitMs = 100;

private:
    QThread* m_thread;
    QObject* m_context;
    std::function<void()> m_last;
    int m_stopWaitMs = StopWaitMs;
};

} // namespace data
