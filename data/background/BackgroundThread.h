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
// were posted, below the window's priority (yieldToTheWindow). For work that
// may wait on the database server: stopping it waits a bounded time. A job
// still waiting on a silent server then is abandoned on purpose: its thread
// and whatever its jobs hold (they own their state by shared pointer) are
// never freed while it runs, so it cannot touch anything freed when it wakes.
// The program's end checks stillRunning() and then skips the freeing of
// globals too (endProcess).
class BackgroundThread
{
public:
    explicit BackgroundThread(const QString& name);
    // Stops it (stop()) unless already stopped.
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    void post(std::function<void()> job);
    // Runs on the thread as its last job.
    void setLastJob(std::function<void()> last) { m_last = std::move(last); }
    // How long the destructor's stop waits (StopWaitMs unless set).
    void setStopWait(int ms) { m_stopWaitMs = ms; }

    // Posts the last job (which releases what the jobs hold, such as their
    // connection), lets the thread end after it and waits at most `waitMs`
    // for that. True when it ended. One still running when the object is
    // destroyed is abandoned (see above).
    bool stop(int waitMs);
    // Waits up to `waitMs` more for a thread already asked to stop (several
    // threads stopped together share one bound). True once it has ended.
    bool waitStopped(int waitMs);

    static constexpr int StopWaitMs = 100;

    // Threads abandoned while waiting on the server that have not ended yet.
    static int stillRunning();
    // Asks every thread not stopped yet to stop, waits at most `waitMs` for
    // all of them together, and returns how many threads, abandoned ones
    // included, are still running.
    static int stopAll(int waitMs);

private:
    void abandon();

    QThread* m_thread;
    QObject* m_context;
    std::function<void()> m_last;
    int m_stopWaitMs = StopWaitMs;
    bool m_stopAsked = false;
};

// The program's last step: stops every background thread (stopAll), and
// when one is still blocked on the server, whether its owner still holds it
// or abandoned it, the process ends here without running the destructors of
// globals (the driver's connection list, the log), which that thread may
// still reach when it wakes. Otherwise returns `code` for main to return.
int endProcess(int code);

} // namespace data
