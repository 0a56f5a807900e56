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
    QVariantList values;
    for (qint64 k : keys)
        values << k;
    // %1 is the placeholders of the numbers (fixed text, values bound).
    data::Statement lock(db, QStringLiteral(R"(select numped from pedido where numped in %1
order by numped
for update)").arg(data::Statement::listPlaceholders(QStringLiteral("n"), values.size())));
    lock.bindList(QStringLiteral("n"), values).exec();
}

} // namespace workshop
