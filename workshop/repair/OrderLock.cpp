#include "workshop/repair/OrderLock.h"

#include "data/connection/RowClaim.h"
#include "data/rows/Values.h"
#include "workshop/TextHelpers.h"


namespace workshop {

void lockServiceOrders(data::Database& db, const QVariantList& numpeds)
{
    QVector<qint64> keys;
    for (const QVariant& v : numpeds) {
        bool ok = false;
        const qint64 n = SoNumeros(data::valueText(v)).toLongLong(&ok);
        if (ok)
            keys << n;
    }
    data::claimRows(db, {QStringLiteral("pedido"), QStringLiteral("numped"), QStringLiteral("status"), QString()}, keys);
}

} // namespace workshop
