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

} // namespace

void GerarImpressaoOS(data::Database& db, const PrintJob& job)
{
    data::Statement drop(db, QStringLiteral("delete from imprimir where CodProblema=:codproblema"));
    drop.bind(QStringLiteral("codproblema"), SoNumeros(job.codproblema.toString())).exec();

    // Each line once, however often the list shows it; the quantity goes in
    // as the number it is, so no decimal comma can reach the queue.
    data::Statement queue(db, QStringLiteral("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema)\n"
                                             "select pedidoitens.numped, pedidoitens.codprod, 'N', pedidoitens.qt, :box, :codproblema\n"
                                             "from pedidoitens\n"
                                             "where pedidoitens.coditem in (")
                                  + itemKeysSql()
                                  + QStringLiteral(")\n and pedidoitens.impresso='N'\n"
                                                   "order by pedidoitens.coditem"));
    queue.bind(QStringLiteral("box"), RetiraAcentuacao(job.nomeBox)).bind(QStringLiteral("codproblema"), job.codproblema);
    bindLines(queue, job);
    queue.exec();

    if (job.assignBox) {
        data::Statement mark(db, QStringLiteral("update pedidoitens set codbox=:codbox,\n"
                                                " impresso=if(impresso='N' and coditem in (")
                                     + itemKeysSql()
                                     + QStringLiteral("), 'S', impresso)\n"
                                                      " where codproblema=:codproblema"));
        mark.bind(QStringLiteral("codbox"), *job.assignBox)
            .bind(QStringLiteral("codproblema"), SoNumeros(job.codproblema.toString()));
        bindLines(mark, job);
        mark.exec();
    } else {
        data::Statement mark(db, QStringLiteral("update pedidoitens set impresso='S'\n"
                                                " where coditem in (")
                                     + itemKeysSql() + QStringLiteral(")\n and impresso='N'"));
        bindLines(mark, job);
        mark.exec();
    }
}

} // namespace workshop
