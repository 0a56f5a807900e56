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
    data::Statement drop(db, QStringLiteral(R"(delete from imprimir where CodProblema=:codproblema)"));
    drop.bind(QStringLiteral("codproblema"), SoNumeros(job.codproblema.toString())).exec();

    // Each line once, however often the list shows it; the quantity goes in
    // as the number it is, so no decimal comma can reach the queue. %1 is the
    // keys of the problem's item lines (fixed text, values bound).
    data::Statement queue(db, QStringLiteral(R"(insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema)
select pedidoitens.numped, pedidoitens.codprod, 'N', pedidoitens.qt, :box, :codproblema
from pedidoitens
where pedidoitens.coditem in (%1)
and pedidoitens.impresso='N'
order by pedidoitens.coditem)").arg(itemKeysSql()));
    queue.bind(QStringLiteral("box"), RetiraAcentuacao(job.nomeBox)).bind(QStringLiteral("codproblema"), job.codproblema);
    bindLines(queue, job);
    queue.exec();

    if (job.assignBox) {
        data::Statement mark(db, QStringLiteral(R"(update pedidoitens set codbox=:codbox,
impresso=if(impresso='N' and coditem in (%1), 'S', impresso)
where codproblema=:codproblema)").arg(itemKeysSql()));
        mark.bind(QStringLiteral("codbox"), *job.assignBox)
            .bind(QStringLiteral("codproblema"), SoNumeros(job.codproblema.toString()));
        bindLines(mark, job);
        mark.exec();
    } else {
        data::Statement mark(db, QStringLiteral(R"(update pedidoitens set impresso='S'
where coditem in (%1)
and impresso='N')").arg(itemKeysSql()));
        bindLines(mark, job);
        mark.exec();
    }
}

} // namespace workshop
