#include "workshop/PrintQueue.h"

#include "data/Statement.h"
#include "workshop/Repair.h"
#include "workshop/TextHelpers.h"

namespace workshop {

namespace {

void bindLines(data::Statement& s, const PrintJob& job)
{
    s.bind(QStringLiteral("codproblema1"), job.codproblema)
        .bind(QStringLiteral("numped1"), job.numped)
        .bind(QStringLiteral("numped2"), job.numped)
        .bind(QStringLiteral("codproblema2"), job.codproblema);
}

struct QueuedLine
{
    QVariant numped;
    QVariant codprod;
    QVariant qt;
};

} // namespace

void GerarImpressaoOS(data::Database& db, const PrintJob& job)
{
    const QString problema = SoNumeros(job.codproblema.toString());

    // The office keeps the queue's history and has no index on CodProblema:
    // a DELETE by that column would scan the whole table and lock every row
    // until the commit, stalling the printing program and other terminals.
    // So the earlier group's keys are read without locking, and deleted by
    // primary key, which locks those rows only. Usually there is none.
    data::Statement group(db, QStringLiteral("select codimprimir from imprimir where CodProblema=:codproblema"));
    group.bind(QStringLiteral("codproblema"), problema).exec();
    QVariantList earlier;
    while (group.next())
        earlier << group.value(0);
    if (!earlier.isEmpty()) {
        data::Statement drop(db, QStringLiteral("delete from imprimir where codimprimir in ")
                                     + data::Statement::listPlaceholders(QStringLiteral("k"), earlier.size()));
        drop.bindList(QStringLiteral("k"), earlier).exec();
    }

    // The item list's lines still unprinted, each once however often the list
    // shows it, read without locking; then every line of the problem item
    // when the box is to be assigned too.
    data::Statement lines(db, QStringLiteral("select pedidoitens.coditem, pedidoitens.numped, pedidoitens.codprod,"
                                             " pedidoitens.qt\n"
                                             "from pedidoitens\n"
                                             "where pedidoitens.coditem in (")
                                  + itemKeysSql()
                                  + QStringLiteral(")\n and pedidoitens.impresso='N'\n"
                                                   "order by pedidoitens.coditem"));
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
        // reach the queue. An INSERT of values takes no lock on what it read.
        QString sql = QStringLiteral("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) values ");
        for (size_t i = 0; i < queued.size(); ++i) {
            const QString n = QString::number(i);
            sql += (i ? QStringLiteral(",\n(") : QStringLiteral("\n(")) + QStringLiteral(":n") + n + QStringLiteral(", :p")
                + n + QStringLiteral(", 'N', :q") + n + QStringLiteral(", :box, :codproblema)");
        }
        data::Statement queue(db, sql);
        for (size_t i = 0; i < queued.size(); ++i) {
            const QString n = QString::number(i);
            queue.bind(QStringLiteral("n") + n, queued[i].numped)
                .bind(QStringLiteral("p") + n, queued[i].codprod)
                .bind(QStringLiteral("q") + n, queued[i].qt);
        }
        queue.bind(QStringLiteral("box"), RetiraAcentuacao(job.nomeBox)).bind(QStringLiteral("codproblema"), job.codproblema);
        queue.exec();
    }

    // Writes to pedidoitens go by primary key as well: the office's table may
    // carry no index on codproblema, and it is written all day by the sales.
    if (job.assignBox) {
        data::Statement all(db, QStringLiteral("select coditem from pedidoitens where codproblema=:codproblema"));
        all.bind(QStringLiteral("codproblema"), problema).exec();
        QVariantList keys;
        while (all.next())
            keys << all.value(0);
        if (keys.isEmpty())
            return;
        // A line to mark is always a line of the problem item; an empty mark
        // list still needs a valid IN.
        const QVariantList marks = queuedKeys.isEmpty() ? QVariantList{QVariant(qint64(0))} : queuedKeys;
        data::Statement mark(db, QStringLiteral("update pedidoitens set codbox=:codbox,\n"
                                                " impresso=if(impresso='N' and coditem in ")
                                     + data::Statement::listPlaceholders(QStringLiteral("m"), marks.size())
                                     + QStringLiteral(", 'S', impresso)\n where coditem in ")
                                     + data::Statement::listPlaceholders(QStringLiteral("k"), keys.size()));
        mark.bind(QStringLiteral("codbox"), *job.assignBox).bindList(QStringLiteral("m"), marks).bindList(QStringLiteral("k"), keys);
        mark.exec();
    } else if (!queuedKeys.isEmpty()) {
        data::Statement mark(db, QStringLiteral("update pedidoitens set impresso='S'\n where coditem in ")
                                     + data::Statement::listPlaceholders(QStringLiteral("k"), queuedKeys.size())
                                     + QStringLiteral("\n and impresso='N'"));
        mark.bindList(QStringLiteral("k"), queuedKeys).exec();
    }
}

} // namespace workshop
