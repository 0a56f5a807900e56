#pragma once

#include "data/Database.h"
#include "data/DbError.h"

#include <functional>
#include <optional>

namespace data {

// On a Galera cluster two terminals on different nodes both get "the" row
// lock; the cluster decides between their writes at commit, and the loser's
// statement or COMMIT fails with 1213 after its transaction was rolled back.
// A node that is not part of the cluster's primary component (joining,
// cut off) refuses statements with 1047.

// 1213: certification lost to another node's commit (or a local deadlock).
bool lostToAnotherNode(const DbError& e);
// 1047 and the like: the node is not ready to take statements.
bool nodeNotReady(const DbError& e);

// How often an action ran again after the cluster refused it, since the
// program started (the benchmark's figure, and the log's).
qint64 clusterRerunCount();

// What the person reads when a write reached the server and the link died
// before its answer, and the row read again shows it was not done.
QString lostWriteNotDoneText();

namespace detail {
// True when the action may run once more; closes a connection to a node that
// is not ready, so that the next open chooses another one.
bool prepareRerun(Database& db, const DbError& e, int attempt);
// The error as the person sees it once the reruns are used up.
[[noreturn]] void failAfterReruns(const DbError& e);
// Opens the connection again after a loss; false when no node answers.
bool reopenAfterLoss(Database& db);
} // namespace detail

// Runs one guarded action, which opens and commits its own transaction and,
// on a guard that no longer holds, returns the state it found.
//
// On a single server this is exactly `action()`. On a cluster node:
// - refused at certification (1213) or by a node not ready (1047): the
//   transaction is already rolled back, so the action runs again from the
//   start; its guards read again and either it goes through or it returns
//   the state found, which the caller tells as on a single server.
// - the link dropped after the action had sent something: it is never run
//   again blindly. `afterLoss` reads the row again on the reopened connection
//   (the next usable node) and returns the result when the action was done,
//   nothing when it was not; the person is told which.
template <class Result>
Result oneWinner(Database& db, const std::function<Result()>& action,
                 const std::function<std::optional<Result>()>& afterLoss = {})
{
    for (int attempt = 1;; ++attempt) {
        try {
            return action();
        } catch (const DbError& e) {
            if (!db.isClusterNode())
                throw;
            if (e.connectionLost()) {
                if (!afterLoss || !detail::reopenAfterLoss(db))
                    throw;
                if (std::optional<Result> done = afterLoss())
                    return *done;
                throw DbError(lostWriteNotDoneText(), e.nativeCode(), false, e.serverText());
            }
            if (!detail::prepareRerun(db, e, attempt))
                detail::failAfterReruns(e);
        }
    }
}

} // namespace data
