#include "app/cli/Cli.h"

#include "data/connection/DbError.h"
#include "data/rows/Values.h"
#include "workshop/board/BoardCounts.h"
#include "workshop/board/BoardRules.h"
#include "workshop/board/BoardWords.h"
#include "workshop/Clock.h"
#include "workshop/board/Session.h"
#include "workshop/TextHelpers.h"

#include <QLocale>

namespace cli {

namespace {

QString clean(QString s)
{
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// The columns --print-board adds after its older ones, so that scripts
// reading those keep working: what a person reads on the panel (the strip's
// colour, the status as the board words it) and on the waiting list (the
// row's colours, its only sign of the state).
QString boardWordsColumns(workshop::Strip strip, const QString& status)
{
    return QLatin1Char('\t') + workshop::stripWords(strip) + QLatin1Char('\t') + clean(status);
}

QString waitingWordsColumns(const workshop::RowColours& colours)
{
    return QLatin1Char('\t') + workshop::rowColourWords(colours);
}

} // namespace

int printBoard()
{
    workshop::Session session(QStringLiteral("vantorel-print"));
    session.db().setBeforeConnect(beforeConnect());
    try {
        if (!session.db().open())
            return 1;
        session.afterConnect();
    } catch (const data::DbError& e) {
        printDbError(QStringLiteral("erro: "), e);
        return 1;
    }
    const QDateTime now = workshop::now();
    const QString fmt = workshop::regionalLongTimeFormat(QLocale());
    data::Dataset& os = session.qryOS();
    // What holds each order up, as the panels show it.
    QList<qint64> orders;
    for (int r = 0; r < os.recordCount(); ++r)
        orders << os.value(r, QStringLiteral("numped")).toLongLong();
    std::optional<QHash<qint64, workshop::OrderCounts>> read;
    try {
        // A refused statement leaves the counts out; a lost connection
        // fails the run.
        read = workshop::readBoardCountsUnlessRefused(session.db(), orders, nullptr, [](const data::DbError& e) {
            printDbError(QStringLiteral("aviso: contagens não lidas: "), e);
        });
    } catch (const data::DbError& e) {
        printDbError(QStringLiteral("erro: "), e);
        return 1;
    }
    const bool haveCounts = read.has_value();
    const QHash<qint64, workshop::OrderCounts> counts = read.value_or(QHash<qint64, workshop::OrderCounts>());
    out() << "# board\tO.S.\tplaca\tcliente\tstatus\ttecnico\tfaixa\ttempo\tconcluidos\tproblemas\taguardando"
             "\trecusadas\tcor\tsituacao\tpausado\n";
    for (int r = 0; r < os.recordCount(); ++r) {
        const workshop::RemainingTime rt
            = workshop::remainingTime(data::dateValue(os.value(r, QStringLiteral("dtprevisao"))),
                                      data::timeValue(os.value(r, QStringLiteral("HrPrevEntrega"))), now, fmt);
        out() << "board\t" << os.asString(r, QStringLiteral("numped")) << '\t'
              << clean(os.asString(r, QStringLiteral("placa"))) << '\t'
              << clean(os.asString(r, QStringLiteral("cliente"))) << '\t'
              << clean(os.asString(r, QStringLiteral("status_1"))) << '\t'
              << clean(os.asString(r, QStringLiteral("Tecnico"))) << '\t' << workshop::stripName(rt.strip) << '\t'
              << (rt.timeShown ? rt.text : QString());
        if (haveCounts) {
            const workshop::OrderCounts c = counts.value(os.value(r, QStringLiteral("numped")).toLongLong());
            out() << '\t' << c.finished << '\t' << c.problems << '\t' << c.pending << '\t' << c.refused;
        } else {
            out() << "\t\t\t\t";
        }
        out() << boardWordsColumns(rt.strip, os.asString(r, QStringLiteral("status_1")));
        // "pausado" where the panel shows it (every repair under way on the
        // order paused), as the last column.
        out() << '\t'
              << (haveCounts ? workshop::pausedText(counts.value(os.value(r, QStringLiteral("numped")).toLongLong()))
                             : QString())
              << '\n';
    }
    out() << "# waiting\tO.S.\tplaca\tcliente\tstatus\ttecnico\tcor\tcores\n";
    data::Dataset& w = session.qryPendentes();
    for (int r = 0; r < w.recordCount(); ++r) {
        const workshop::RowColours c = workshop::waitingListColours(
            w.asString(r, QStringLiteral("status")), w.asString(r, QStringLiteral("dtfatura")),
            w.asString(r, QStringLiteral("tipopedido")), w.asString(r, QStringLiteral("osgarantia")));
        out() << "waiting\t" << w.asString(r, QStringLiteral("numped")) << '\t'
              << clean(w.asString(r, QStringLiteral("placa"))) << '\t'
              << clean(w.asString(r, QStringLiteral("cliente"))) << '\t'
              << clean(w.asString(r, QStringLiteral("status"))) << '\t' << "" << '\t'
              << workshop::waitingListRuleName(c.rule)
              << waitingWordsColumns(c) << '\n';
    }
    out().flush();
    return 0;
}

} // namespace cli
