#include "workshop/OrderLock.h"

#include "data/Statement.h"
#include "data/Values.h"
#include "workshop/TextHelpers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace workshop {

void lockServiceOrders(data::Database& db, const QVariantList& numpeds)
{
    std::vector<qint64> keys;
    for (const QVariant& v : numpeds) {
        bool ok = false;
        const qint64 n = SoNumeros(data::valueText(v)).toLongLong(&ok);
        if (ok && n > 0)
            keys.push_back(n);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty())
        return;
    QVariantList values;
    for (qint64 k : keys)
        values << k;
    const QString in = data::Statement::listPlaceholders(QStringLiteral("n"), values.size());
    if (!db.isClusterNode()) {
        // %1 is the placeholders of the numbers (fixed text, values bound).
        data::Statement lock(db, QStringLiteral(R"(select numped from pedido where numped in %1
order by numped
for update)").arg(in));
        lock.bindList(QStringLiteral("n"), values).exec();
        return;
    }
    // On a cluster the row lock holds on this node only, and certification
    // compares only the rows a transaction wrote: a locking read, or an
    // update that leaves a value as it was, writes none. So the order's row
    // is written for real: its status goes to a mark and straight back to
    // the value read under the lock, within the transaction. Committed
    // reads never see the mark (a READ UNCOMMITTED reader can, and an
    // office UPDATE trigger fires for both steps), the committed row is as
    // it was, and two actions on one
    // order on different nodes both write that row, so only one of them
    // commits. The order's own row rather than a row of ours: the program
    // creates no table, and every order has this one.
    data::Statement lock(db, QStringLiteral(R"(select numped, status from pedido where numped in %1
order by numped
for update)").arg(in));
    lock.bindList(QStringLiteral("n"), values).exec();
    std::vector<std::pair<QVariant, QVariant>> rows;
    while (lock.next())
        rows.emplace_back(lock.value(0), lock.value(1));
    if (rows.empty())
        return;
    data::Statement mark(db, QStringLiteral(R"(update pedido set status=if(status <=> '~', '^', '~')
where numped in %1)").arg(in));
    mark.bindList(QStringLiteral("n"), values).exec();
    for (const auto& [numped, status] : rows) {
        data::Statement back(db, QStringLiteral(R"(update pedido set status=:status where numped=:numped)"));
        back.bind(QStringLiteral("status"), status).bind(QStringLiteral("numped"), numped).exec();
    }
}

} // namespace workshop
