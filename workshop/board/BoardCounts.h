#pragma once

#include "data/connection/Database.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace workshop {

// What holds up one service order on the board: its problem items finished
// out of all, its parts requests waiting for approval, and those refused
// since the repair of their problem item started.
struct OrderCounts
{
    int problems = 0;
    int finished = 0;
    int pending = 0;
    int refused = 0;
    int underRepair = 0; // problem items under repair, paused or not
    int paused = 0;      // of those, paused
};

// The counts of the given service orders (the board's, as the refresh has
// just read them), in one grouped statement: their problem items through the
// index on the order, and their waiting or refused requests read in one pass
// into a keyed derived table. pedido is not read again. Orders without
// problem items are not in the result; no orders, no statement.
QString boardCountsSql(int orders); // binds :n0 .. :n<orders-1>
// Then the problem items under repair of those orders, and their pauses from
// the system log: two more statements, only when some item is under repair.
// A refresh that runs again and again passes its follower of the log, which
// reads only what was written since (RepairLogFollower).
class RepairLogFollower;
QHash<qint64, OrderCounts> readBoardCounts(data::Database& db, const QList<qint64>& orders,
                                           RepairLogFollower* follower = nullptr); // throws data::DbError
QString underRepairSql(int orders); // binds :n0 .. :n<orders-1>

// The texts of the panel's line: "2/3 concluídos", "2 peças aguardando",
// "1 peça recusada". Empty when there is nothing to say (no problem items,
// no pending, no refused request).
QString finishedText(const OrderCounts& c);
QString pendingText(const OrderCounts& c);
QString refusedText(const OrderCounts& c);
// "pausado" when every repair under way on the order is paused.
QString pausedText(const OrderCounts& c);

// The counts of a board whose rows have just been read whole. They only add
// to the board: a statement the server refuses leaves them out (nullopt,
// after `refused` is told why), while a lost connection, or any failure that
// left the connection closed, throws as the board's own read would: a board
// read half-way is no board.
std::optional<QHash<qint64, OrderCounts>>
readBoardCountsUnlessRefused(data::Database& db, const QList<qint64>& orders, RepairLogFollower* follower,
                             const std::function<void(const data::DbError&)>& refused); // throws data::DbError

} // namespace workshop
