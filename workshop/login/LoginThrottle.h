#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace workshop {

// How the login dialog slows down guessing: after three wrong passwords in a
// row for the same name, the next try for that name waits 2 s, then 4, 8,
// 16, and 30 s from then on, counted from the last wrong one. A right
// password clears the count. It is a wait, never a lock-out: the office
// manages users, and a mechanic who knows the password always gets in.
// Per name, as typed (upper case, blanks around dropped); shared by every
// dialog of the program.
class LoginThrottle
{
public:
    // Milliseconds of a steady clock; the system's monotonic one unless given.
    using Clock = std::function<qint64()>;
    explicit LoginThrottle(Clock clock = {});

    // Wrong passwords allowed in a row before the first wait.
    static constexpr int FreeTries = 3;
    static constexpr int MaxWaitSeconds = 30;
    // The wait after `failures` wrong passwords in a row, in seconds.
    static int waitSeconds(int failures);

    // How long a try for name must still wait, in milliseconds; 0: now.
    qint64 remainingMs(const QString& name) const;
    // A wrong password for name: the count goes up.
    void failed(const QString& name);
    // A right one: the count for name is cleared.
    void succeeded(const QString& name);
    int failures(const QString& name) const;

    // The program's one.
    static LoginThrottle& shared();

private:
    static QString key(const QString& name);
    qint64 now() const;

    struct Entry
    {
        int failures = 0;
        qint64 lastFailureMs = 0;
    };
    Clock m_clock;
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace workshop
