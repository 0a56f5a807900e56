#pragma once

// The window's longest stall in a benchmark: the longest gap between ticks
// of a 2 ms timer on the calling (window's) thread, the gap still open when
// it stops included.
//
// What a stall is made of: at every tick the meter also reads the thread's
// own CPU time and, on Linux, the time it spent runnable but waiting for a
// core (the run queue, /proc/thread-self/schedstat). The longest gap then
// splits into
//   cpu     the window's thread worked (its own code, Qt's, the drawing)
//   queued  it was ready to run while other processes held the cores
//   asleep  the rest: it waited on something (a lock, a socket, a sleep)
// and, in a program whose application object is a TracingApplication, the
// event handlers of at least 5 ms that ran during it are named (receiver,
// event, wall and CPU time), so a stall can be told from the machine's load.
// A watchdog thread also samples the window's thread once a gap passes
// 30 ms: its state, the system call it sits in and its kernel stack (/proc),
// and, unless it sleeps in the event loop's own wait, its stack (a signal
// that takes a backtrace), kept for the longest gap.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMetaEnum>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <atomic>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <csignal>
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace bench {

inline double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The calling thread's CPU time.
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// How long the calling thread has waited, runnable, for a core; -1 where
// the kernel does not tell.
inline double threadQueuedMs()
{
#ifdef __linux__
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[128];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    buf[n] = 0;
    unsigned long long run = 0, queued = 0;
    if (std::sscanf(buf, "%llu %llu", &run, &queued) != 2)
        return -1;
    return queued / 1e6;
#else
    return -1;
#endif
}

#ifdef __linux__
// The window thread's stack, taken in its own signal handler.
struct StackSample
{
    static inline void* frames[40];
    static inline std::atomic<int> depth{-1};
    static void take(int)
    {
        depth.store(backtrace(frames, 40));
    }
    static QString symbol(const char* line)
    {
        // "file(mangled+0x1f) [0x...]": the function's name, demangled.
        QString text = QString::fromLocal8Bit(line);
        const qsizetype open = text.indexOf(QLatin1Char('('));
        const qsizetype plus = text.indexOf(QLatin1Char('+'), open);
        if (open < 0 || plus <= open + 1)
            return text.section(QLatin1Char('/'), -1);
        const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLatin1();
        int status = 0;
        char* plain = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
        QString name = status == 0 && plain ? QString::fromLatin1(plain) : QString::fromLatin1(mangled);
        std::free(plain);
        if (name.size() > 110)
            name = name.left(110) + QStringLiteral("…");
        return name;
    }
};
#endif

// The event handlers of the window's thread that took long, as the
// application object saw them.
class EventTrace
{
public:
    struct Handler
    {
        double startMs = 0;
        double wallMs = 0;
        double cpuMs = 0;
        int depth = 0; // 0: called from the event loop itself; more: nested in another handler's loop
        const char* className = nullptr;
        QString objectName;
        int type = 0;
    };
    static constexpr double RecordMs = 5;

    static EventTrace& instance()
    {
        static EventTrace t;
        return t;
    }
    bool on = false;
    int depth = 0;
    std::vector<Handler> handlers;

    static QString typeName(int type)
    {
        const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
        return key ? QString::fromLatin1(key) : QString::number(type);
    }
};

// An application that times every event handler on its own thread, for the
// meter to name the ones that ran during a stall.
class TracingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        EventTrace& trace = EventTrace::instance();
        if (!trace.on || !receiver || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        EventTrace::Handler h;
        h.className = receiver->metaObject()->className();
        h.objectName = receiver->objectName();
        h.type = event->type();
        h.depth = trace.depth;
        h.startMs = monotonicMs();
        const double cpu0 = threadCpuMs();
        ++trace.depth;
        const bool done = QApplication::notify(receiver, event);
        --trace.depth;
        h.wallMs = monotonicMs() - h.startMs;
        if (h.wallMs >= EventTrace::RecordMs) {
            h.cpuMs = threadCpuMs() - cpu0;
            trace.handlers.push_back(std::move(h));
        }
        return done;
    }
};

class StallMeter
{
public:
    // The longest gap and what it was made of.
    struct Stall
    {
        double wallMs = 0;
        double cpuMs = 0;
        double queuedMs = -1; // -1: not known here
        // During it: the window thread's page faults that read from disk,
        // and the times it gave up its core (a wait) or lost it to another.
        long majorFaults = 0;
        long waits = 0;
        long preempted = 0;
        // The long handlers that ran during it, innermost first: the first
        // is where the time went; an outer one whose CPU is small ran a
        // nested event loop (a dialog's, an action's wait).
        QStringList handlers;
        // Sampled 30 ms into the gap, when it lasted that long: the thread's
        // state and system call, where in the kernel it was, and its stack
        // (innermost first).
        QString syscall;
        QStringList kernelStack;
        QStringList stack;
        // How much of the gap the meter's watchdog, another thread that only
        // sleeps 3 ms at a time, overslept too: time in which the whole
        // process (or the machine under it) did not run, whatever the
        // window did.
        double watchdogOversleptMs = 0;
        double asleepMs() const { return queuedMs < 0 ? -1 : std::max(0.0, wallMs - cpuMs - queuedMs); }
        QString describe() const
        {
            QString s = QStringLiteral("%1 ms: window thread's CPU %2 ms").arg(wallMs, 0, 'f', 1).arg(cpuMs, 0, 'f', 1);
            if (queuedMs >= 0)
                s += QStringLiteral(", waiting for a core %1 ms, asleep %2 ms")
                         .arg(queuedMs, 0, 'f', 1)
                         .arg(asleepMs(), 0, 'f', 1);
            s += QStringLiteral(" (page faults from disk %1, waits %2, preempted %3)")
                     .arg(majorFaults)
                     .arg(waits)
                     .arg(preempted);
            if (watchdogOversleptMs > 0)
                s += QStringLiteral("; the meter's watchdog thread overslept %1 ms of it")
                         .arg(watchdogOversleptMs, 0, 'f', 1);
            if (!handlers.isEmpty())
                s += QStringLiteral("; handlers: ") + handlers.join(QStringLiteral("; "));
            if (!syscall.isEmpty())
                s += QStringLiteral("; at 30 ms it was ") + syscall;
            if (!kernelStack.isEmpty())
                s += QStringLiteral(", in the kernel at ") + kernelStack.join(QStringLiteral(" < "));
            if (!stack.isEmpty())
                s += QStringLiteral("; its stack then:\n      ") + stack.join(QStringLiteral("\n      "));
            return s;
        }
    };

    StallMeter()
    {
        m_tick.setInterval(2);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { mark(); });
    }
    ~StallMeter() { endWatch(); }

    void start()
    {
        m_longest = Stall();
        m_last = now();
        m_lastTick.store(m_last.wall);
        EventTrace::instance().handlers.clear();
        EventTrace::instance().on = true;
        m_tick.start();
        beginWatch();
    }
    // The longest gap, in ms, since start().
    double stop()
    {
        m_tick.stop();
        mark();
        endWatch();
        // The watchdog's sample of the longest gap, if it took one (it may
        // finish it after the gap ended).
        for (const Sample& sample : m_samples)
            if (sample.gapStart == m_longestStart) {
                m_longest.syscall = sample.syscall;
                m_longest.kernelStack = sample.kernelStack;
                m_longest.stack = sample.stack;
            }
        m_samples.clear();
        const double gapStart = m_longestEnd - m_longest.wallMs;
        m_longest.watchdogOversleptMs = 0;
        for (const Oversleep& o : m_oversleeps)
            m_longest.watchdogOversleptMs
                += std::max(0.0, std::min(o.endMs, m_longestEnd) - std::max(o.endMs - o.ms, gapStart));
        m_oversleeps.clear();
        EventTrace& trace = EventTrace::instance();
        trace.on = false;
        // The handlers that overlapped the longest gap, innermost first.
        std::vector<EventTrace::Handler> during;
        for (const EventTrace::Handler& h : trace.handlers)
            if (h.startMs < m_longestEnd && h.startMs + h.wallMs > m_longestEnd - m_longest.wallMs)
                during.push_back(h);
        std::stable_sort(during.begin(), during.end(),
                         [](const EventTrace::Handler& a, const EventTrace::Handler& b) { return a.depth > b.depth; });
        m_longest.handlers.clear();
        for (const EventTrace::Handler& h : during) {
            if (m_longest.handlers.size() == 6)
                break;
            m_longest.handlers << QStringLiteral("%1%2 %3 %4 ms (CPU %5, depth %6)")
                                      .arg(QString::fromLatin1(h.className),
                                           h.objectName.isEmpty() ? QString() : QLatin1Char('/') + h.objectName,
                                           EventTrace::typeName(h.type))
                                      .arg(h.wallMs, 0, 'f', 1)
                                      .arg(h.cpuMs, 0, 'f', 1)
                                      .arg(h.depth);
        }
        trace.handlers.clear();
        return m_longest.wallMs;
    }
    // What the longest gap of the last start()–stop() was made of.
    const Stall& longest() const { return m_longest; }

    // Runs the loop until done() or the time is up; true when done.
    template <typename F> bool runUntil(F done, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(200);
        }
        return true;
    }

private:
    struct Clocks
    {
        double wall = 0;
        double cpu = 0;
        double queued = -1;
        long majorFaults = 0;
        long waits = 0;
        long preempted = 0;
    };
    static Clocks now()
    {
        Clocks c{monotonicMs(), threadCpuMs(), threadQueuedMs()};
#ifdef __linux__
        rusage u{};
        if (getrusage(RUSAGE_THREAD, &u) == 0) {
            c.majorFaults = u.ru_majflt;
            c.waits = u.ru_nvcsw;
            c.preempted = u.ru_nivcsw;
        }
#endif
        return c;
    }

    void mark()
    {
        const Clocks c = now();
        const double gap = c.wall - m_last.wall;
        if (gap > m_longest.wallMs) {
            m_longest.wallMs = gap;
            m_longest.cpuMs = c.cpu - m_last.cpu;
            m_longest.queuedMs = c.queued < 0 || m_last.queued < 0 ? -1 : c.queued - m_last.queued;
            m_longestEnd = c.wall;
            m_longestStart = m_last.wall;
            m_longest.majorFaults = c.majorFaults - m_last.majorFaults;
            m_longest.waits = c.waits - m_last.waits;
            m_longest.preempted = c.preempted - m_last.preempted;
        }
        m_last = c;
        m_lastTick.store(c.wall);
    }

    struct Sample
    {
        double gapStart = -1;
        QString syscall;
        QStringList kernelStack;
        QStringList stack;
    };

    // The watchdog: samples the window's thread once per gap past 30 ms.
    void beginWatch()
    {
#ifdef __linux__
        endWatch();
        static const bool installed = [] {
            struct sigaction sa{};
            sa.sa_handler = &StackSample::take;
            sa.sa_flags = SA_RESTART;
            sigemptyset(&sa.sa_mask);
            sigaction(SIGUSR2, &sa, nullptr);
            StackSample::take(0); // the unwinder loaded now, not in the handler
            return true;
        }();
        Q_UNUSED(installed);
        const pthread_t window = pthread_self();
        const long tid = syscall(SYS_gettid);
        m_watching.store(true);
        m_watch = std::thread([this, window, tid] {
            double sampledGap = -1;
            while (m_watching.load()) {
                const double asleepFrom = monotonicMs();
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                const double woke = monotonicMs();
                if (woke - asleepFrom > 3 + OversleepMs) {
                    std::lock_guard<std::mutex> lock(m_sampleLock);
                    m_oversleeps.push_back({woke, woke - asleepFrom - 3});
                }
                const double gapStart = m_lastTick.load();
                if (gapStart == sampledGap || monotonicMs() - gapStart < 30)
                    continue;
                sampledGap = gapStart;
                Sample s;
                s.gapStart = gapStart;
                const auto readProc = [tid](const char* what) {
                    QFile f(QStringLiteral("/proc/self/task/%1/%2").arg(tid).arg(QLatin1String(what)));
                    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
                };
                // State R running or waiting for a core, S asleep, D asleep
                // on the disk or a kernel lock.
                const QByteArray stat = readProc("stat");
                const qsizetype close = stat.lastIndexOf(')');
                const QByteArray state = close > 0 ? stat.mid(close + 2, 1) : QByteArray("?");
                const QByteArray number = readProc("syscall").split(' ').value(0);
                s.syscall = QStringLiteral("in state %1, system call %2").arg(QString::fromLatin1(state),
                                                                              QString::fromLatin1(number));
                // The event loop's own wait: poll, ppoll, select, pselect6, nanosleep, clock_nanosleep.
                const bool loopWait = number == "7" || number == "271" || number == "23" || number == "270"
                    || number == "35" || number == "230";
                if (loopWait)
                    s.syscall += QStringLiteral(" (poll or sleep: the event loop's wait, or a sleep)");
                else if (number == "202")
                    s.syscall += QStringLiteral(" (futex: a lock or a wait)");
                // The kernel's stack needs the right to read it (root); empty otherwise.
                for (const QByteArray& line : readProc("stack").split('\n')) {
                    const QByteArray frame = line.mid(line.indexOf(']') + 2).split('+').value(0);
                    if (!frame.isEmpty() && s.kernelStack.size() < 6)
                        s.kernelStack << QString::fromLatin1(frame);
                }
                // A signal would cut the event loop's wait short (those calls
                // are never restarted), changing what is measured.
                if (loopWait) {
                    std::lock_guard<std::mutex> lock(m_sampleLock);
                    m_samples.push_back(s);
                    continue;
                }
                StackSample::depth.store(-1);
                pthread_kill(window, SIGUSR2);
                for (int i = 0; i < 200 && StackSample::depth.load() < 0 && m_watching.load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const int depth = StackSample::depth.load();
                if (depth > 0) {
                    char** lines = backtrace_symbols(StackSample::frames, depth);
                    // The handler and the signal's return left out.
                    for (int i = 2; lines && i < depth && s.stack.size() < 14; ++i)
                        s.stack << StackSample::symbol(lines[i]);
                    std::free(lines);
                }
                std::lock_guard<std::mutex> lock(m_sampleLock);
                m_samples.push_back(s);
            }
        });
#endif
    }
    void endWatch()
    {
        m_watching.store(false);
        if (m_watch.joinable())
            m_watch.join();
    }

    QTimer m_tick;
    Clocks m_last;
    Stall m_longest;
    double m_longestEnd = 0;
    double m_longestStart = -1;
    std::atomic<double> m_lastTick{0};
    std::atomic<bool> m_watching{false};
    std::thread m_watch;
    std::mutex m_sampleLock;
    std::vector<Sample> m_samples;
    // The watchdog's sleeps that lasted more than OversleepMs past their 3 ms.
    struct Oversleep
    {
        double endMs;
        double ms;
    };
    static constexpr double OversleepMs = 5;
    std::vector<Oversleep> m_oversleeps;
};

} // namespace bench
