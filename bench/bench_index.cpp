// The minute refresh with and without the index --check advises, on a large
// workshop database: the server time of the refresh's two statements (both
// lists, then the counts of the board's orders) through the command-line
// client, and the rows of pedido the server's plan reads. The benchmark
// makes the index on its own stand-in database and drops it at the end (the
// terminal never does), after closing all but the newest orders as a
// garage's long history (BENCH_OPEN_ORDERS, 200 by default, stay open).
//
// Needs VANTOREL_DB_HOST/PORT/USER/PASSWORD/NAME of a loaded database; see
// bench/run-index-bench.sh.
#include "bench/BenchFigures.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardCounts.h"
#include "workshop/board/BoardQueries.h"
#include "workshop/checks/IndexAdvice.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// The refresh's statements with the plate filter off and the board's
// numbers written in (numbers only): the client has no binding.
QString bothListsSql()
{
    QString sql = workshop::boardAndWaitingSql();
    sql.replace(QStringLiteral(":placa"), QStringLiteral("'%%'"));
    return sql;
}

QString countsSql(const QList<qint64>& orders)
{
    QString sql = workshop::boardCountsSql(static_cast<int>(orders.size()));
    for (qsizetype i = orders.size() - 1; i >= 0; --i)
        sql.replace(QStringLiteral(":n%1").arg(i), QString::number(orders.at(i)));
    return sql;
}

struct Figures
{
    double bothMs = 0;
    double countsMs = 0;
    workshop::IndexAdvice advice;
    int boardRows = 0;
};

Figures measure(data::Database& db, const data::ConnectionSettings& s)
{
    Figures f;
    f.advice = workshop::adviseBoardIndex(db);
    QList<qint64> orders;
    data::Statement st(db, workshop::boardAndWaitingSql());
    st.bind(QStringLiteral("placa"), QStringLiteral("%%"));
    st.exec();
    while (st.next())
        if (st.value(QStringLiteral("codfuncTecnico")).toInt() > 0)
            orders << st.value(QStringLiteral("numped")).toLongLong();
    f.boardRows = int(orders.size());
    f.bothMs = bench::clientMs(s, bothListsSql(), 5, 5);
    f.countsMs = orders.isEmpty() ? 0 : bench::clientMs(s, countsSql(orders), 5, 5);
    return f;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    data::Database db(QStringLiteral("bench_index"));
    data::ConnectionSettings s = db.settings();
    s.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    db.setSettings(s);
    db.open();
    const qint64 orders = [&] {
        data::Statement c(db, QStringLiteral("select count(*) from pedido"));
        c.exec();
        c.next();
        return c.value(0).toLongLong();
    }();

    // A garage's open orders stay in the tens while its history grows; the
    // demo generator leaves thousands open. On this stand-in database, every
    // order but the newest 200 is invoiced, as years of closed history.
    const qint64 open = qEnvironmentVariableIntValue("BENCH_OPEN_ORDERS") > 0
        ? qEnvironmentVariableIntValue("BENCH_OPEN_ORDERS")
        : 200;
    {
        data::Statement close(db, QStringLiteral(R"(update pedido set dtfatura = coalesce(dtpedido, '2020-01-01')
where dtfatura is null and numped <= (select m from (select max(numped) - :open m from pedido) newest))"));
        close.bind(QStringLiteral("open"), open);
        close.exec();
        data::Statement(db, QStringLiteral("analyze table pedido")).exec();
    }

    const Figures without = measure(db, s);
    data::Statement(db, workshop::boardIndexStatement()).exec();
    data::Statement(db, QStringLiteral("analyze table pedido")).exec();
    const Figures with = measure(db, s);
    data::Statement(db, QStringLiteral("drop index ix_pedido_quadro on pedido")).exec();

    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(2);
    out << orders << " orders, " << without.boardRows << " on the board\n";
    out << "advice: " << without.advice.createStatement << "\n";
    out << "rows of pedido, EXPLAIN:      without " << without.advice.rowsNow << ", with " << with.advice.rowsNow
        << " (advice's estimate " << without.advice.rowsWithIndex << ")\n";
    out << "index in use after creation:  " << (with.advice.served ? with.advice.servingIndex : QStringLiteral("no"))
        << "\n";
    out << "server time, median ms        without    with\n";
    out << "  both lists                  " << qSetFieldWidth(8) << without.bothMs << qSetFieldWidth(0) << "  "
        << qSetFieldWidth(8) << with.bothMs << qSetFieldWidth(0) << "\n";
    out << "  counts                      " << qSetFieldWidth(8) << without.countsMs << qSetFieldWidth(0) << "  "
        << qSetFieldWidth(8) << with.countsMs << qSetFieldWidth(0) << "\n";
    out << "  refresh                     " << qSetFieldWidth(8) << without.bothMs + without.countsMs
        << qSetFieldWidth(0) << "  " << qSetFieldWidth(8) << with.bothMs + with.countsMs << qSetFieldWidth(0)
        << "   (goal with the index: <= 5 ms)\n";
    return 0;
}
