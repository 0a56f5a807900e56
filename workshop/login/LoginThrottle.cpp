/*
 * Keeps a count of wrong passwords per name in a hash guarded by a mutex, and turns that count
 * into a wait measured from the last failure. failed() raises the count and stamps the time,
 * succeeded() drops the entry, and remainingMs() adds waitSeconds of the count to that stamp and
 * subtracts now(). All of them go through key(), so differently typed forms of one name share one
 * entry.
 */
#include "workshop/login/LoginThrottle.h"

#include <QElapsedTimer>

namespace workshop {

LoginThrottle::LoginThrottle(Clock clock)
    : m_clock(std::move(clock))
{
}

int LoginThrottle::waitSeconds(int failures)
{
    if (failures < FreeTries)
        return 0;
    // 2, 4, 8, 16, then the ceiling; the shift stops growing well before
    // it could overflow.
    const int doublings = qMin(failures - FreeTries + 1, 5);
    // Worked numbers: 3 failures give 1 doubling, so 2 s; 6 give 4, so 16 s; 7 or more cap the
    // doublings at 5, so 32, which is cut to 30.
    return qMin(1 << doublings, MaxWaitSeconds);
}

qint64 LoginThrottle::now() const
{
    if (m_clock)
        return m_clock();
    // With no injected clock, the first call starts one timer for the whole process, so times are
    // milliseconds since that call.
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start.elapsed();
}

QString LoginThrottle::key(const QString& name)
{
    // For example, " ana " and "Ana" both become "ANA".
    return name.trimmed().toUpper();
}

qint64 LoginThrottle::remainingMs(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(key(name));
    if (it == m_entries.constEnd())
        return 0;
    const qint64 until = it->lastFailureMs + qint64(waitSeconds(it->failures)) * 1000;
    return qMax<qint64>(0, until - now());
}

void LoginThrottle::failed(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    Entry& e = m_entries[key(name)];
    ++e.failures;
    e.lastFailureMs = now();
}

void LoginThrottle::succeeded(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_entries.remove(key(name));
}

int LoginThrottle::failures(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.value(key(name)).failures;
}

LoginThrottle& LoginThrottle::shared()
{
    static LoginThrottle throttle;
    return throttle;
}

} // namespace workshop
