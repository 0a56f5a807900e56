// Board and waiting-list refresh on a large workshop database: the program's
// data layer against the raw command-line client, and both statements
// against one plain scan of pedido with the same conditions.
//
// Needs VANTOREL_DB_HOST/PORT/USER/PASSWORD/NAME of a loaded database; see
// bench/run-board-bench.sh.
#include "bench/BenchFigures.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardCounts.h"
#include "workshop/board/BoardQueries.h"
#include "workshop/board/Session.h"

#include <QCoreApplication>
#include <QTextStream>
#include <algorithm>

namespace {

const char* kScan = "select numped from pedido where status in ('I','A') and dtfatura is null and tipoos='S' "
                    "and tipopedido not in ('C','O')";

// The one statement for both lists as the background refresh runs it, the
// plate filter off.
QString boardAndWaitingRawSql()
{
    QString sql = workshop::boardAndWaitingSql();
    sql.replace(QStringLiteral(":placa"), QStringLiteral("'%%'"));
    return sql;
}

// The same with the join order as first written (cadcliente first), for
// reference.
QString originalJoinRawSql()
{
    QString sql = boardAndWaitingRawSql();
    sql.replace(QStringLiteral("select STRAIGHT_JOIN SQL_BIG_RESULT "), QStringLiteral("select "));
    sql.replace(QStringLiteral("\nfrom pedido\nleft join cadmoeda on cadmoeda.codmoeda=pedido.codmoeda\n, cadcliente\n"),
                QStringLiteral("\nfrom cadcliente,pedido\nleft join cadmoeda on cadmoeda.codmoeda=pedido.codmoeda\n"));
    return sql;
}

// The counts statement with the board's numbers written in (numbers only).
QString boardCountsRawSql(const QList<qint64>& orders)
{
    const QString sql = workshop::boardCountsSql(static_cast<int>(orders.size()));
    QString out;
    out.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size();) {
        if (sql.at(i) == u':' && i + 2 < sql.size() && sql.at(i + 1) == u'n' && sql.at(i + 2).isDigit()) {
            qsizetype j = i + 2;
            while (j < sql.size() && sql.at(j).isDigit())
                ++j;
            out += QString::number(orders.at(sql.mid(i + 2, j - i - 2).toInt()));
            i = j;
        } else {
            out += sql.at(i++);
        }
    }
    return out;
}

// A whole pass over problemaitens with nothing to send back (no index holds
// hrfim, so every row is read).
const char* kProblemScan = "select max(hrfim) from problemaitens";

} // namespace

using bench::timeMs;

// Five client rounds per figure: the board's statements are short.
double clientMs(const data::ConnectionSettings& s, const QString& sql, int runs)
{
    return bench::clientMs(s, sql, runs, 5);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = 5;

    workshop::Session session(QStringLiteral("bench_board"));
    data::ConnectionSettings s = session.db().settings();
    s.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    session.db().setSettings(s);
    session.db().open();
    session.loadLists();
    out << "board rows: " << session.qryOS().recordCount()
        << ", waiting-list rows: " << session.qryPendentes().recordCount() << "\n";

    const double listsProgram = timeMs(runs, [&] { session.loadLists(); });
    const double originalClient = clientMs(s, originalJoinRawSql(), runs);
    const double scanClient = clientMs(s, QString::fromLatin1(kScan), runs);
    const double scanProgram = timeMs(runs, [&] {
        data::Statement st(session.db(), QString::fromLatin1(kScan));
        st.exec();
        while (st.next()) {
        }
    });

    // The minute refresh as the terminal runs it now: one statement for
    // both lists, then the counts of the board's orders, against 1.5 scans
    // of pedido and one of problemaitens.
    QList<qint64> orders;
    for (int r = 0; r < session.qryOS().recordCount(); ++r)
        orders << session.qryOS().value(r, QStringLiteral("numped")).toLongLong();
    const double oneProgram = timeMs(runs, [&] { workshop::loadBoardAndWaiting(session.db(), false, QString()); });
    const double countsProgram = timeMs(runs, [&] { workshop::readBoardCounts(session.db(), orders); });
    const double oneClient = clientMs(s, boardAndWaitingRawSql(), runs);
    const double countsClient = clientMs(s, boardCountsRawSql(orders), runs);
    const double problemScanClient = clientMs(s, QString::fromLatin1(kProblemScan), runs);
    const double budget = 1.5 * scanClient + problemScanClient;

    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(1);
    out << "median of " << runs << " runs, ms\n";
    out << "both lists into the datasets, program: " << listsProgram << "\n";
    out << "both lists, statement, client:  " << oneClient << "   ratio program/client "
        << QString::number(listsProgram / std::max(0.1, oneClient), 'f', 2) << " (goal <= 1.30)\n";
    out << "plain scan of pedido, client:   " << scanClient << "  (program " << scanProgram << ")\n";
    out << "both lists statement / scan:    " << QString::number(oneClient / std::max(0.1, scanClient), 'f', 2)
        << " (goal <= 2.00)\n";
    out << "first join order, client:       " << originalClient << "  (/scan "
        << QString::number(originalClient / std::max(0.1, scanClient), 'f', 2) << ")\n";
    out << "refresh: both lists, client:    " << oneClient << "  (program " << oneProgram << ")\n";
    out << "refresh: counts, client:        " << countsClient << "  (program " << countsProgram << ", "
        << orders.size() << " orders)\n";
    out << "plain scan of problemaitens:    " << problemScanClient << "\n";
    out << "refresh / (1.5 scans of pedido + 1 of problemaitens): "
        << QString::number((oneClient + countsClient) / std::max(0.1, budget), 'f', 2) << " (goal <= 1.00; program "
        << QString::number((oneProgram + countsProgram) / std::max(0.1, budget), 'f', 2) << ")\n";
    return 0;
}
