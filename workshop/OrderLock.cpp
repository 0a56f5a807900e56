#include "workshop/OrderLock.h"

#include "data/Statement.h"
#include "data/Values.h"
#include "workshop/TextHelpers.h"

#include <algorithm>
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
    QString sql = QStringLiteral("select numped from pedido where numped in (");
    for (size_t i = 0; i < keys.size(); ++i)
        sql += (i ? QStringLiteral(", :n") : QStringLiteral(":n")) + QString::number(i);
    sql += QStringLiteral(") order by numped for update");
    data::Statement lock(db, sql);
    for (size_t i = 0; i < keys.size(); ++i)
        lock.bind(QStringLiteral("n") + QString::number(i), keys[i]);
    lock.exec();
}

} // namespace workshop
