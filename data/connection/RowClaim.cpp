/*
 * Claims rows by key inside the caller's transaction, in three steps. The keys are first cleaned
 * up. Then one locking read takes the rows that meet the guard, in key order. On a cluster node
 * each claimed row's mark column is also written to a mark and back, so that certification sees a
 * write on every claimed row. The count returned is the number of rows that locking read found.
 */
#include "data/connection/RowClaim.h"

#include "data/connection/DbError.h"
#include "data/rows/RowReader.h"
#include "data/rows/Statement.h"

#include <algorithm>

namespace data {

int claimRows(Database& db, const RowClaim& what, QVector<qint64> keys)
{
    if (!db.inTransaction())
        throw DbError(QStringLiteral("claimRows(%1) fora de uma transação").arg(what.table));
    // Non-positive keys never reach the statement. For example, {5, 0, 3, 5, -1} becomes {3, 5}
    // once the sort and unique below have run.
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](qint64 k) { return k <= 0; }), keys.end());
    // std::unique drops only adjacent duplicates, so the sort must come first.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // No usable key means no statement at all and a claim of 0.
    if (keys.isEmpty())
        return 0;
    QVariantList values;
    for (qint64 k : keys)
        values << k;
    const QString in = Statement::listPlaceholders(QStringLiteral("k"), values.size());
    const QString guard = what.guard.isEmpty() ? QString() : QStringLiteral("\nand ") + what.guard;
    // %1..%5: this program's table and column names, the placeholders of the
    // keys and a fixed guard; every value is bound.
    Statement lock(db, QStringLiteral(R"(select %2, %3 from %1 where %2 in %4%5
order by %2
for update)")
                           .arg(what.table, what.key, what.markColumn, in, guard));
    lock.bindList(QStringLiteral("k"), values).exec();
    QStringList fields;
    Rows rows;
    RowReader::readAll(lock, fields, rows);
    // On a single server the lock taken above is the whole claim, and with no row found there is
    // nothing to mark.
    if (rows.empty() || !db.isClusterNode())
        return int(rows.size());

    QVariantList claimed;
    for (const auto& row : rows)
        claimed << row.value(0);
    const QString claimedIn = Statement::listPlaceholders(QStringLiteral("c"), claimed.size());
    // The mark is '~', or '^' when the value already is '~'. The null-safe <=> sends NULL to '~'
    // too, so the value always changes and the row counts as written.
    Statement mark(db, QStringLiteral(R"(update %1 set %3=if(%3 <=> '~', '^', '~') where %2 in %4)")
                           .arg(what.table, what.key, what.markColumn, claimedIn));
    mark.bindList(QStringLiteral("c"), claimed).exec();
    // Each row goes back to the mark column's value read under the lock (column 1), so the
    // committed row is unchanged.
    for (const auto& row : rows) {
        Statement back(db, QStringLiteral(R"(update %1 set %3=:value where %2=:key)")
                               .arg(what.table, what.key, what.markColumn));
        back.bind(QStringLiteral("value"), row.value(1)).bind(QStringLiteral("key"), row.value(0)).exec();
    }
    return int(rows.size());
}

} // namespace data
