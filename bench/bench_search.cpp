// Product search on a 100,000-product table: from a keystroke to the first
// rows in the grid of the search screen, the event loop's longest stall
// while a search runs, and the same statement through the command-line
// client for reference.
//
// Needs VANTOREL_DB_HOST/PORT/USER/PASSWORD of a server it may create the
// database bench_search on; see bench/run-search-bench.sh.
#include "bench/BenchFigures.h"
#include "db/SchemaLoader.h"
#include "screens/ProductSearchScreen.h"
#include "workshop/parts/ProductSearch.h"
#include "workshop/board/Session.h"
#include "workshop/TextHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

using bench::median;

// The database name is used three ways: load() creates it, clientRunMs() points the client at it,
// and main() gives it to the screen's session.
const QString kDbName = QStringLiteral("bench_search");
constexpr int kProducts = 100000;
constexpr int kRuns = 7;

// Runs one statement. On failure it prints the server's error and the statement to stderr and
// returns false, so a chain of exec calls joined with && stops at the first failure.
bool exec(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
    return false;
}

// A fresh database with the workshop tables and kProducts products: 8% are
// "FILTRO ..." (the 8,000-match text), 1% are marked excluded.
bool load(const data::ConnectionSettings& s)
{
    bool ok = false;
    {
        // The connection lives in this inner block so that no handle to it remains when
        // removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_load"));
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        if (!db.open()) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(db.lastError().text()));
        } else {
            QString error;
            ok = createWorkshopDatabase(db, kDbName, &error);
            if (!ok)
                std::fprintf(stderr, "%s\n", qPrintable(error));
            QSqlQuery q(db);
            // seq_1_to_%1 yields the numbers 1..kProducts, one row each. For seq 1205, 1205 % 100
            // = 5 < 8 gives 'FILTRO OLEO MOTOR 001205'. For seq 1234, 34 >= 8 and 1234 % 7 = 2
            // picks the third name, giving 'JUNTA SEXTAVADO 001234'. revenda is 'N' for every
            // fifth product and excluido is 'S' where seq % 100 = 99. ANALYZE TABLE then refreshes
            // the statistics after the bulk insert.
            ok = ok && exec(q, QStringLiteral(
                "insert into cadprod (codprod, descricao, referencia, codfabricante, ean13, und, revenda, excluido, "
                "qtestoque, punit) "
                "select seq, "
                " if(seq % 100 < 8, concat('FILTRO OLEO MOTOR ', lpad(seq, 6, '0')), "
                "    concat(elt(1 + seq % 7, 'PARAFUSO', 'ARRUELA', 'JUNTA', 'CORREIA', 'VELA', 'PASTILHA', 'AMORTECEDOR'), "
                "           ' SEXTAVADO ', lpad(seq, 6, '0'))), "
                " concat('R', seq), concat('FB', seq * 7), concat('789', lpad(seq, 10, '0')), 'UN', "
                " if(seq % 5 = 0, 'N', 'S'), if(seq % 100 = 99, 'S', 'N'), seq % 13, 10 + seq % 300 "
                "from seq_1_to_%1").arg(kProducts))
                && exec(q, QStringLiteral("ANALYZE TABLE cadprod"));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_load"));
    return ok;
}

// The statement as the client gets it: the same text with the pattern
// written in (the client has no bound values). Benchmark constants only.
QString clientSql(const QString& typed)
{
    QString pattern = workshop::likeContainsPattern(typed);
    // Each backslash in the pattern is written doubled, because a backslash inside a quoted
    // literal escapes the next character; the literal then gives LIKE the same pattern a bound
    // value would.
    pattern.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    const QString literal = QLatin1Char('\'') + pattern + QLatin1Char('\'');
    QString sql = workshop::productSearchSql(workshop::TypeTodos, false);
    // Every named placeholder gets the same quoted pattern, so the client runs the text
    // productSearchSql returns with the search written in four times.
    for (const char* p : {":descricao", ":ean13", ":referencia", ":codfabricante"})
        sql.replace(QLatin1String(p), literal);
    return sql;
}

// One client process running the statement once on the benchmark's database.
double clientRunMs(data::ConnectionSettings s, const QString& sql)
{
    // s is a copy, so naming the database here leaves the caller's settings as they were; the ';'
    // and newline end the statement in the client's script.
    s.database = kDbName;
    return bench::clientScriptMs(s, sql + QStringLiteral(";\n"));
}

struct ScreenRun
{
    // Milliseconds from the keystroke until firstRowsShown has fired and the grid has been
    // repainted.
    double firstRowsMs = 0;
    // Milliseconds from the keystroke until searchFinished.
    double allRowsMs = 0;
    // The largest gap between two ticks of spin()'s timer, taken over both waits.
    double longestStallMs = 0;
    double longestModelUpdateMs = 0; // rows handed to the grid (insert or reset), included in the stall
    int rows = 0;
};

// Waits in the event loop until done() holds; measures the longest gap
// between the ticks of a 5 ms timer meanwhile.
template <typename Done> double spin(Done done, QElapsedTimer& clock, double* stall)
{
    // A late tick shows how long the loop was blocked: ticks at 10 ms and 48 ms on the clock give
    // a 38 ms stall.
    QTimer tick;
    tick.setInterval(5);
    double last = clock.nsecsElapsed() / 1e6;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        *stall = std::max(*stall, now - last);
        last = now;
    });
    tick.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The gap from the last tick to the moment done() held counts too, so a block that ends the
    // wait is not missed.
    const double now = clock.nsecsElapsed() / 1e6;
    *stall = std::max(*stall, now - last);
    return now;
}

ScreenRun screenRun(ProductSearchScreen& screen, const QString& typed)
{
    workshop::ProductSearch* search = screen.search();
    // Start from another result, as after earlier typing.
    bool finished = false;
    auto c1 = QObject::connect(search, &workshop::ProductSearch::searchFinished, [&] { finished = true; });
    // c1 stays connected through the measured search, so finished, once reset below, is what the
    // second spin waits for.
    screen.edtProduto->setText(QStringLiteral("#"));
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    finished = false;

    ScreenRun r;
    bool first = false;
    auto c2 = QObject::connect(search, &workshop::ProductSearch::firstRowsShown, [&] {
        first = true;
    });
    QElapsedTimer update;
    double longestUpdate = 0;
    auto model = search->model();
    // Each model change is timed from its about-to signal to its done signal; only the longest is
    // kept.
    auto c3 = QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, [&] { update.start(); });
    auto c4 = QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, [&] { update.start(); });
    const auto stop = [&] { longestUpdate = std::max(longestUpdate, update.nsecsElapsed() / 1e6); };
    auto c5 = QObject::connect(model, &QAbstractItemModel::rowsInserted, stop);
    auto c6 = QObject::connect(model, &QAbstractItemModel::modelReset, stop);
    QElapsedTimer clock;
    clock.start();
    screen.edtProduto->setText(typed); // the keystroke
    double stall = 0;
    spin([&] { return first; }, clock, &stall);
    // repaint() paints at once instead of scheduling a paint, so firstRowsMs includes drawing the
    // rows.
    screen.results->viewport()->repaint(); // the first rows on screen
    r.firstRowsMs = clock.nsecsElapsed() / 1e6;
    r.allRowsMs = spin([&] { return finished; }, clock, &stall);
    r.longestStallMs = stall;
    r.longestModelUpdateMs = longestUpdate;
    r.rows = search->model()->rowCount();
    // The lambdas hold references to this call's locals; left connected, the next run's signals
    // would write into a frame that has already returned.
    for (const auto& c : {c1, c2, c3, c4, c5, c6})
        QObject::disconnect(c);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    data::ConnectionSettings s = data::ConnectionSettings::fromEnvironment();
    s.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    s.database = kDbName;
    // A missing port ends the program with status 2 before any connection is made.
    if (!qEnvironmentVariableIsSet("VANTOREL_DB_PORT")) {
        std::fprintf(stderr, "VANTOREL_DB_* not set; run bench/run-search-bench.sh\n");
        return 2;
    }
    QElapsedTimer loadClock;
    loadClock.start();
    if (!load(s))
        return 1;
    std::printf("loaded %d products in %.0f ms\n", kProducts, loadClock.nsecsElapsed() / 1e6);

    workshop::Session session(QStringLiteral("bench_search_session"));
    session.db().setSettings(s);
    ProductSearchScreen screen(session);
    screen.show();

    // 8 of every 100 generated products start with FILTRO, so 100,000 products give 8,000 rows;
    // XYZW appears in no generated column.
    const std::pair<const char*, QString> cases[] = {
        {"empty text", QString()}, {"8,000 matches", QStringLiteral("FILTRO")}, {"no match", QStringLiteral("XYZW")}};
    std::printf("%-14s %7s %12s %12s %12s %12s %13s %13s %7s\n", "case", "rows", "first rows", "all rows", "client run",
                "client-start", "longest stall", "grid update", "ratio");
    // The median of kRuns client runs of select 1 is what starting the client alone costs; it is
    // subtracted in the client-start column.
    const double start = [&] {
        std::vector<double> t;
        for (int i = 0; i < kRuns; ++i)
            t.push_back(clientRunMs(s, QStringLiteral("select 1")));
        return median(t);
    }();
    bool ok = true;
    for (const auto& [name, typed] : cases) {
        std::vector<double> first, all, client;
        double stall = 0, update = 0;
        int rows = 0;
        // The warm-up run is discarded so that first-time costs don't weigh on the figures.
        screenRun(screen, typed); // warm-up
        for (int i = 0; i < kRuns; ++i) {
            const ScreenRun r = screenRun(screen, typed);
            first.push_back(r.firstRowsMs);
            all.push_back(r.allRowsMs);
            // Stall and grid update keep the worst run, not the median; rows is the last run's
            // count.
            stall = std::max(stall, r.longestStallMs);
            update = std::max(update, r.longestModelUpdateMs);
            rows = r.rows;
            client.push_back(clientRunMs(s, clientSql(typed)));
        }
        const double f = median(first), c = median(client);
        // With first rows at 26 ms and the client at 20 ms the ratio is 1.30, which still meets
        // the goal; 27 ms gives 1.35 and misses it.
        const double ratio = f / c;
        std::printf("%-14s %7d %9.1f ms %9.1f ms %9.1f ms %9.1f ms %10.1f ms %10.1f ms %7.2f\n", name, rows, f,
                    median(all), c, c - start, stall, update, ratio);
        // Every case must meet both limits for the summary to say met.
        ok = ok && ratio <= 1.3 && stall <= 50;
    }
    std::printf("client start-up (select 1): %.1f ms; goal: first rows within 1.3x of the client run, no stall over 50 ms: %s\n",
                start, ok ? "met" : "NOT met");
    // The verdict is only printed; the exit status is 0 whether or not the goal was met.
    return 0;
}
