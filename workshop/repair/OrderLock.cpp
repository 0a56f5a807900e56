/*
 * Collects the valid order numbers as keys and has data::claimRows claim each order's pedido row
 * by numped, through its status column.
 */
#include "workshop/repair/OrderLock.h"

#include "data/connection/RowClaim.h"


namespace workshop {

void lockServiceOrders(data::Database& db, const QList<OrderNumber>& orders)
{
    QVector<qint64> keys;
    for (const OrderNumber& n : orders)
        if (n.isValid())
            keys << n.value();
    data::claimRows(db, {QStringLiteral("pedido"), QStringLiteral("numped"), QStringLiteral("status"), QString()}, keys);
}

} // namespace workshop
