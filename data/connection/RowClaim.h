#pragma once

#include "data/connection/Database.h"

#include <QString>
#include <QVector>

namespace data {

// Which rows an action claims: a table's rows by their whole-number key,
// those that meet `guard` (fixed SQL text of this program, never outside
// text; empty for none). On a cluster node `markColumn` is written to a
// mark and straight back (see claimRows).
struct RowClaim
{
    QString table;
    QString key;
    QString markColumn;
    QString guard;
};

// The one way an action claims rows before it checks and writes them: inside
// its transaction, before anything else of it.
//
// - On a single server, a locking read (`SELECT ... FOR UPDATE`) of the rows
//   in key order: a second action on the same rows waits for the first one's
//   commit, and then reads what it wrote. Two actions never wait on each
//   other crosswise.
// - On a Galera cluster node a lock holds on that node only, and
//   certification compares only the rows a transaction wrote: so each
//   claimed row's `markColumn` is also written to a mark ('~', or '^' where
//   the value is '~') and straight back to the value read under the lock.
//   The committed row is as it was, committed reads never see the mark (a
//   READ UNCOMMITTED reader can, and an office UPDATE trigger fires for both
//   steps), and of two actions on the same row on different nodes only one
//   commits.
//
// Keys at or below 0 are left out; duplicates count once. Returns how many
// rows were claimed (those found that meet the guard). Throws DbError, and
// refuses to run outside a transaction: in autocommit the claim would be
// over before the action's writes.
int claimRows(Database& db, const RowClaim& what, QVector<qint64> keys);

} // namespace data
