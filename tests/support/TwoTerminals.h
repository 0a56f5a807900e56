#pragma once

#include "data/connection/ConnectionSettings.h"
#include "data/connection/Database.h"
#include "data/connection/DbError.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <barrier>
#include <functional>
#include <thread>

// Two terminals, each on a connection of its own (terminal n with
// settings[n], so that on a cluster they may talk to different nodes), run
// `rounds` rounds of `action(db, terminal, round)`, released together at the
// start of every round. A DbError is no answer an action may give: it is
// printed and counted, and the count returned.
inline int runTwoTerminals(const std::array<data::ConnectionSettings, 2>& settings, const QString& name, int rounds,
                           const std::function<void(data::Database&, int terminal, int round)>& action)
{
    std::barrier sync(2);
    std::atomic<int> errors{0};
    auto terminal = [&](int n) {
        data::Database db(QStringLiteral("%1_%2").arg(name).arg(n));
        db.setSettings(settings[size_t(n)]);
        for (int i = 0; i < rounds; ++i) {
            sync.arrive_and_wait();
            try {
                action(db, n, i);
            } catch (const data::DbError& e) {
                qWarning("terminal %d: %s", n, qPrintable(e.message()));
                errors++;
            }
        }
    };
    std::thread a(terminal, 0);
    std::thread b(terminal, 1);
    a.join();
    b.join();
    return errors.load();
}

// Both terminals on the same server.
inline int runTwoTerminals(const data::ConnectionSettings& settings, const QString& name, int rounds,
                           const std::function<void(data::Database&, int terminal, int round)>& action)
{
    return runTwoTerminals(std::array<data::ConnectionSettings, 2>{settings, settings}, name, rounds, action);
}
