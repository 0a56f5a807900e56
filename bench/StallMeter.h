#pragma once

// The window's longest stall in a benchmark: the longest gap between ticks
// of a 2 ms timer on the calling (window's) thread, the gap still open when
// it stops included.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace bench {

class StallMeter
{
public:
    StallMeter()
    {
        m_clock.start();
        m_tick.setInterval(2);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_last = m_clock.nsecsElapsed() / 1e6;
        m_tick.start();
    }
    // The longest gap, in ms, since start().
    double stop()
    {
        m_tick.stop();
        return std::max(m_longest, m_clock.nsecsElapsed() / 1e6 - m_last);
    }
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
    QElapsedTimer m_clock;
    QTimer m_tick;
    double m_last = 0;
    double m_longest = 0;
};

} // namespace bench
