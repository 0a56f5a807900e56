#include "workshop/repair/PrintQueue.h"

#include "data/rows/Statement.h"
#include "workshop/repair/ItemLines.h"
#include "workshop/TextHelpers.h"

#include <vector>

namespace workshop {

namespace {

void bindLines(data::Statement& s, const PrintJob& job)
{
    s.bind(QStringLiteral("codproblema1"), job.codproblema.bound())
        .bind(QStringLiteral("numped1"), job.numped.bound())
        .bind(QStringLiteral("numped2"), job.numped.bound())
        .bind(QStringLiteral("codproblema2"), job.codproblema.bound());
}

struct QueuedLine
{
    QVariant numped;
    QVariant codprod;
    QVariant qt;
};

QVariantList keysOf(data::Statement& s)
{
    QVariantList keys;
    while (s.next())
        keys << s.value(0);
    return keys;
}

} // namespace

void GerarImpressaoOS(data::Database& db, const PrintJob& job)
{
    // The office keeps the queue's history and has no index on CodProblema:
    // a DELETE by that column would scan the whole table and lock every row
    // until the commit, stalling the printing program and other terminals.
    // So the earlier group's keys are read without locking and deleted by
    // primary key, which locks those rows only. Usually there is none.
    data::Statement group(db, QStringLiteral(R"(select codimprimir from imprimir where CodProblema=:codproblema)"));
    group.bind(QStringLiteral("codproblema"), job.codproblema.bound()).exec();
    const QVariantList earlier = keysOf(group);
    if (!earlier.isEmpty()) {
        // %1 is the placeholders of the keys (fixed text, values bound).
        data::Statement drop(db, QStringLiteral(R"(delete from imprimir where codimprimir in %1)")
                                     .arg(data::Statement::listPlaceholders(QStringLiteral("k"), earlier.size())));
        drop.bindList(QStringLiteral("k"), earlier).exec();
    }

    // The item list's lines still unprinted, each once however often the list
    // shows it, read without locking. %1 is the keys of the problem's item
    // lines (fixed text, values bound).
    data::Statement lines(db, QStringLiteral(R"(select pedidoitens.coditem, pedidoitens.numped, pedidoitens.codprod, pedidoitens.qt
from pedidoitens
where pedidoitens.coditem in (%1)
and pedidoitens.impresso='N'
order by pedidoitens.coditem)").arg(itemKeysSql()));
    bindLines(lines, job);
    lines.exec();
    QVariantList queuedKeys;
    std::vector<QueuedLine> queued;
    while (lines.next()) {
        queuedKeys << lines.value(0);
        queued.push_back({lines.value(1), lines.value(2), lines.value(3)});
    }

    if (!queued.empty()) {
        // The quantity goes in as the number it is, so no decimal comma can
        // reach the queue. An INSERT of values locks nothing it read (an
        // INSERT ... SELECT would hold shared locks on the lines, products
        // and orders it joined). %1 is one row of placeholders per line.
        QStringList rows;
        for (size_t i = 0; i < queued.size(); ++i)
            rows << QStringLiteral("(:n%1, :p%1, 'N', :q%1, :box, :codproblema)").arg(i);
        data::Statement queue(db, QStringLiteral(R"(insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema)
values %1)").arg(rows.join(QStringLiteral(",\n"))));
        for (size_t i = 0; i < queued.size(); ++i) {
            const QString n = QString::number(i);
            queue.bind(QStringLiteral("n") + n, queued[i].numped)
                .bind(QStringLiteral("p") + n, queued[i].codprod)
                .bind(QStringLiteral("q") + n, queued[i].qt);
        }
        queue.bind(QStringLiteral("box"), RetiraAcentuacao(job.nomeBox)).bind(QStringLiteral("codproblema"), job.codproblema.bound());
        queue.exec();
    }

    // Writes to pedidoitens go by primary key as well: the office's table may
    // carry no index on codproblema, and the sales write it all day.
    if (job.assignBox) {
        data::Statement all(db, QStringLiteral(R"(select coditem from pedidoitens where codproblema=:codproblema)"));
        all.bind(QStringLiteral("codproblema"), job.codproblema.bound()).exec();
        const QVariantList keys = keysOf(all);
        if (keys.isEmpty())
            return;
        // Every line to mark is a line of the problem item; an empty mark
        // list still needs a valid IN (no line has key 0).
        const QVariantList marks = queuedKeys.isEmpty() ? QVariantList{QVariant(qint64(0))} : queuedKeys;
        data::Statement mark(db, QStringLiteral(R"(update pedidoitens set codbox=:codbox,
impresso=if(impresso='N' and coditem in %1, 'S', impresso)
where coditem in %2)")
                                     .arg(data::Statement::listPlaceholders(QStringLiteral("m"), marks.size()),
                                          data::Statement::listPlaceholders(QStringLiteral("k"), keys.size())));
        mark.bind(QStringLiteral("codbox"), *job.assignBox).bindList(QStringLiteral("m"), marks).bindList(QStringLiteral("k"), keys);
        mark.exec();
    } else if (!queuedKeys.isEmpty()) {
        data::Statement mark(db, QStringLiteral(R"(update pedidoitens set impresso='S'
where coditem in %1
and impresso='N')").arg(data::Statement::listPlaceholders(QStringLiteral("k"), queuedKeys.size())));
        mark.bindList(QStringLiteral("k"), queuedKeys).exec();
    }
}

} // namespace workshop
