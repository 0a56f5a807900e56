#pragma once

#include "data/connection/Database.h"
#include "data/connection/DbError.h"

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
// What the person reads when the link died during a write and the server
// that held it does not answer: it may still commit, or may have.
QString lostWriteUnknownText();
// The link died during a write that has no read-back; its session is over,
// so what the screens show once read again is final.
QString lostWriteToCheckText();
// The server could not be reached, or the link was found dead, before
// anything of the action was sent.
QString lostNothingWrittenText();

namespace detail {
// True when the action may run once more; closes a connection to a node that
// is not ready, so that the next open chooses another one.
bool prepareRerun(Database& db, const DbError& e, int attempt);
// The error as the person sees it once the reruns are used up.
[[noreturn]] void failAfterReruns(const DbError& e);

// After a write whose answer was lost: whether the lost session can no
// longer commit, so that a row read now tells for good what it did.
enum class Settled {
    NothingSent, // no transaction of this connection was under way: nothing to settle
    Over,        // the session is gone; `db` is open on the node that held it, or on
                 // another node once the cluster has given that one up
    Unknown,     // that node does not answer, or the session stays: it may still commit
};
// The node that held the lost session does not answer. On a cluster, waits
// (within Database::GivenUpWaitMs) on another node until the cluster's
// primary component no longer lists it, then until that node has applied
// what the cluster committed; true with `db` open there. False on a single
// server, or when the node stays a member.
bool givenUpByTheCluster(Database& db, const Database::LostSession& lost);
// Opens a new connection on the node that held the lost session, stops the
// session by its id (KILL) and waits, within a bound, until the server no
// longer lists it. A COMMIT still on its way then finds no session to run
// in, and one that arrived in time has finished: committed or rolled back.
// When that node does not answer, see givenUpByTheCluster.
Settled settleLostSession(Database& db);
} // namespace detail

// Runs one guarded action, which opens and commits its own transaction and,
// on a guard that no longer holds, returns the state it found.
//
// - the link dropped before anything of the action was sent: nothing was
//   written, and the person is told so.
// - the link dropped after the action had sent a write or something of its
//   transaction (a single server or a cluster node): it is never run again
//   blindly. The lost session is first stopped on its server (see
//   settleLostSession); then `afterLoss` reads the row again on a new
//   connection to that server and returns the result when the action was
//   done, nothing when it was not; the person is told which. When that
//   server does not answer, on a cluster the row is read back on another
//   node once the cluster has given the silent one up; otherwise (a single
//   server, or a node that stays a member) the person is told that the
//   outcome is not known yet.
// - on a cluster node, refused at certification (1213) or by a node not
//   ready (1047): the transaction is already rolled back, so the action runs
//   again from the start; its guards read again and either it goes through
//   or it returns the state found, which the caller tells as on a single
//   server.
template <class Result>
Result oneWinner(Database& db, const std::function<Result()>& action,
                 const std::function<std::optional<Result>()>& afterLoss = {})
{
    for (int attempt = 1;; ++attempt) {
        db.clearLostSession();
        try {
            return action();
        } catch (const DbError& e) {
            if (e.connectionLost()) {
                switch (detail::settleLostSession(db)) {
                case detail::Settled::NothingSent:
                    throw DbError(lostNothingWrittenText(), e.nativeCode(), true, e.serverText());
                case detail::Settled::Unknown:
                    throw DbError(lostWriteUnknownText(), e.nativeCode(), true, e.serverText());
                case detail::Settled::Over:
                    break;
                }
                if (!afterLoss) {
                    db.close();
                    throw DbError(lostWriteToCheckText(), e.nativeCode(), true, e.serverText());
                }
                std::optional<Result> done;
                try {
                    done = afterLoss();
                } catch (const DbError& again) {
                    db.close();
                    throw DbError(lostWriteUnknownText(), again.nativeCode(), true, again.serverText());
                }
                // Opened for the read-back with short time-outs: the next
                // action opens one of its own.
                db.close();
                if (done)
                    return *done;
                throw DbError(lostWriteNotDoneText(), e.nativeCode(), false, e.serverText());
            }
            if (!db.isClusterNode())
                throw;
            if (!detail::prepareRerun(db, e, attempt))
                detail::failAfterReruns(e);
        }
    }
}

} // namespace data
