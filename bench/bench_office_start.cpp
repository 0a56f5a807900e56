// Start of a repair on an office-sized database: the print queue `imprimir`
// with 500,000 rows of history and `tecnicos` with 100,000, neither indexed
// on the column the start looks up (CodProblema, numped/codfunc), against
// the same starts on empty tables. Meanwhile another connection (the
// printing program) keeps inserting into `imprimir`; the benchmark reports
// the longest time one of its inserts took while starts ran, and, for
// reference, the same figure while a transaction deletes a group by
// CodProblema (what locks the whole queue until its commit).
//
// Server: VANTOREL_DB_HOST/PORT/USER/PASSWORD (bench/run-office-start-bench.sh
// starts a private one). Options: --starts N (20), --queue N (500000),
// --technicians N (100000). A benchmark reports; it does not fail.
#include "bench/BenchFigures.h"
#include "data/connection/Database.h"
#include "data/rows/Statement.h"
#include "db/SchemaLoader.h"
#include "workshop/repair/Repair.h"
#include "workshop/login/UserContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using bench::median;

// Name of the benchmark's own database: fill creates it through admin, every other connection
// opens it through s.database, and main drops it at the end.
const char* const kDatabase = "bench_office_start";
// Start i works on order 10000+i and problem item 50000+i; fill, starts and the row counts below
// all rely on this pairing.
constexpr int kOrderBase = 10000;
constexpr int kProblemBase = 50000;
// Each start's problem item gets this many pedidoitens lines, one per row of seq_1_to_5.
constexpr int kLines = 5;

// Runs one statement on the given connection and prints the server's error with the statement;
// callers chain the calls with &&, so the first failure stops the rest.
bool run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
        return false;
    }
    return true;
}

// Orders, problem items and item lines for `starts` starts; half of the
// problem items already have a group in the queue (an earlier start).
bool fill(QSqlDatabase& admin, int starts, int queue, int technicians)
{
    QString error;
    // main calls fill twice with the same starts: first with queue and technicians at 0 for the
    // empty baseline, then with the history sizes.
    if (!createWorkshopDatabase(admin, QLatin1String(kDatabase), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // Technician 1, product 1 and box 3 are the ones the user in starts and the item lines below
    // refer to.
    bool ok = run(admin, QStringLiteral("insert into cadfunc (codfunc, nome, CodBox) values (1, 'JOAO', 3)"))
        && run(admin, QStringLiteral("insert into cadprod (codprod, descricao, revenda) values (1, 'FILTRO', 'S')"))
        && run(admin, QStringLiteral("insert into cadbox (codbox, descricao) values (3, 'BOX 3')"));
    // Keeping ok in the loop condition stops the inserts at the first failed statement.
    for (int i = 0; ok && i < starts; ++i) {
        const int order = kOrderBase + i;
        const int problem = kProblemBase + i;
        ok = run(admin, QStringLiteral("insert into pedido (numped, tipoos, status, codfuncTecnico) values (%1, 'S', 'A', 0)")
                            .arg(order))
            && run(admin, QStringLiteral("insert into problemaitens (codproblema, numped, status) values (%1, %2, 'A')")
                              .arg(problem)
                              .arg(order))
            && run(admin, QStringLiteral("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) "
                                         "select %1, 1, %2, 1, 1, 'N' from seq_1_to_%3")
                              .arg(order)
                              .arg(problem)
                              .arg(kLines));
        // Only even i gets an old group, so with 20 starts problems 50000, 50002 … 50018 (ten of
        // them) already have a queue entry.
        if (ok && i % 2 == 0)
            ok = run(admin, QStringLiteral("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) "
                                           "values (%1, 1, 'N', 1, 'VELHO', %2)")
                                .arg(order)
                                .arg(problem));
    }
    // History rows take CodProblema 100000+seq, e.g. 100001..600000 for 500000 rows: distinct,
    // already printed ('S'), and above every start's 50000+i while starts stay under 50001.
    if (ok && queue > 0)
        ok = run(admin, QStringLiteral("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) "
                                       "select seq % 90000, 1, 'S', 1, 'HIST', 100000 + seq from seq_1_to_%1")
                            .arg(queue));
    // Technician rows sit on numped 100001 and up and spread over codfunc 0..399, so none of them
    // belongs to a start's order 10000+i.
    if (ok && technicians > 0)
        ok = run(admin, QStringLiteral("insert into tecnicos (codfunc, tipo, numped) "
                                       "select seq % 400, 'T', 100000 + seq from seq_1_to_%1")
                            .arg(technicians));
    // Analyze after the bulk inserts so the server's plans see the new row counts.
    return ok && run(admin, QStringLiteral("analyze table imprimir, tecnicos, pedidoitens"));
}

// startMs holds one duration per start in ms; longestInsertMs and inserts are filled only by
// withPrinter and stay 0 otherwise.
struct Figures
{
    std::vector<double> startMs;
    double longestInsertMs = 0;
    long inserts = 0;
};

// Runs `work` while another connection inserts into imprimir in a loop, and
// returns the longest insert.
template <typename Work>
void withPrinter(const data::ConnectionSettings& s, Figures& f, Work work)
{
    // Only the flags are atomic; longest and count are written by the printer thread alone and
    // read here only after join().
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    double longest = 0;
    long count = 0;
    // The printer opens its own named connection inside its thread, because a Qt SQL connection is
    // used in the thread that created it.
    std::thread printer([&] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_printer"));
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setUserName(s.user);
            db.setPassword(s.password);
            db.setDatabaseName(s.database);
            if (!db.open()) {
                std::fprintf(stderr, "printer: %s\n", qPrintable(db.lastError().text()));
                // ready is set even on failure so the wait below ends; work then runs with no
                // inserts, and count stays 0.
                ready = true;
                return;
            }
            QSqlQuery q(db);
            // An insert blocked by a row lock waits up to 50 s before failing, so waits show in
            // the figure rather than as quick errors.
            q.exec(QStringLiteral("set session innodb_lock_wait_timeout = 50"));
            ready = true;
            while (!stop) {
                QElapsedTimer t;
                t.start();
                if (!q.exec(QStringLiteral("insert into imprimir (numped, codprod, impressao, qtde, Box, CodProblema) "
                                           "values (1, 1, 'N', 1, 'IMPRESSORA', 999999)")))
                    std::fprintf(stderr, "printer: %s\n", qPrintable(q.lastError().text()));
                // The time covers the whole exec, lock waits included, converted from ns to ms.
                longest = std::max(longest, t.nsecsElapsed() / 1e6);
                ++count;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_printer"));
    });
    // work starts only after the printer is connected, so inserts run for its whole duration.
    while (!ready)
        std::this_thread::yield();
    work();
    // The printer may finish one more insert after work; join() before reading its figures.
    stop = true;
    printer.join();
    f.longestInsertMs = longest;
    f.inserts = count;
}

// Runs n starts on their own terminal connection, optionally with the printer inserting
// concurrently.
Figures starts(const data::ConnectionSettings& s, int n, bool printer)
{
    Figures f;
    data::Database db(QStringLiteral("bench_office_terminal"));
    db.setSettings(s);
    db.open();
    // The user's CODFUNC 1 and CODBOX 3 match the technician and box rows fill inserts.
    workshop::UserContext user;
    user.USUARIO = QStringLiteral("ANA");
    user.CODUSUARIO = QStringLiteral("7");
    user.CODFUNC = QStringLiteral("1");
    user.CODBOX = QStringLiteral("3");
    user.NOME_BOX = QStringLiteral("BOX 3");
    auto work = [&] {
        for (int i = 0; i < n; ++i) {
            workshop::RepairTarget t;
            t.codproblema = workshop::ProblemCode(kProblemBase + i);
            t.problemNumped = workshop::OrderNumber(kOrderBase + i);
            t.headerNumped = workshop::OrderNumber(kOrderBase + i);
            t.descricao = QStringLiteral("RODA");
            QElapsedTimer timer;
            timer.start();
            // The timer spans constructing Repair and the whole start.
            workshop::Repair(db, t, user).start();
            f.startMs.push_back(timer.nsecsElapsed() / 1e6);
        }
    };
    // Without the printer, longestInsertMs and inserts stay 0.
    if (printer)
        withPrinter(s, f, work);
    else
        work();
    return f;
}

// For reference: a transaction that deletes a group by CodProblema (a full
// scan that locks every row it reads, the queue's end last), then runs the
// technician check a start runs, and commits: the printing program's
// inserts wait from the end of that scan to the commit.
Figures scanningDelete(const data::ConnectionSettings& s, int n)
{
    Figures f;
    data::Database db(QStringLiteral("bench_office_scan"));
    db.setSettings(s);
    db.open();
    withPrinter(s, f, [&] {
        for (int i = 0; i < n; ++i) {
            QElapsedTimer timer;
            timer.start();
            // The transaction holds the locks the delete takes until commit.
            data::Transaction tx(db);
            // No row has CodProblema 1 (starts use 50000+i, history 100001 and up, the printer
            // 999999), so the delete removes nothing but still scans the queue.
            data::Statement del(db, QStringLiteral(R"(delete from imprimir where CodProblema=:c)"));
            del.bind(QStringLiteral("c"), 1).exec();
            data::Statement check(db, QStringLiteral(R"(SELECT codfunc FROM tecnicos
WHERE tipo='T' AND NUMPED = :numped AND codfunc <=> :codfunc)"));
            // <=> is null-safe equality; the result of exists() is discarded, and the query only
            // lengthens the time before commit.
            check.bind(QStringLiteral("numped"), 1).bind(QStringLiteral("codfunc"), 1).exists();
            tx.commit();
            f.startMs.push_back(timer.nsecsElapsed() / 1e6);
        }
    });
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int n = 20;
    int queue = 500000;
    int technicians = 100000;
    const QStringList args = app.arguments();
    // i + 1 < size ignores a flag given as the last argument; toInt() yields 0 for a non-number.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--starts"))
            n = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--queue"))
            queue = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--technicians"))
            technicians = args[i + 1].toInt();
    }
    // Settings come from the environment; the host falls back to 127.0.0.1.
    data::ConnectionSettings server = data::ConnectionSettings::fromEnvironment();
    server.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    if (!qEnvironmentVariableIsSet("VANTOREL_DB_PORT")) {
        std::fprintf(stderr, "VANTOREL_DB_PORT is not set (run bench/run-office-start-bench.sh)\n");
        return 2;
    }
    // s adds the benchmark database; the admin connection below names none, since fill creates it.
    data::ConnectionSettings s = server;
    s.database = QString::fromLatin1(kDatabase);

    {
        // Scoped so the connection object is gone before removeDatabase at the end.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_admin"));
        admin.setHostName(server.host);
        admin.setPort(server.port);
        admin.setUserName(server.user);
        admin.setPassword(server.password);
        if (!admin.open()) {
            std::fprintf(stderr, "cannot reach the server: %s\n", qPrintable(admin.lastError().text()));
            return 2;
        }

        std::printf("start of a repair (%d lines), %d starts each\n\n", kLines, n);
        // Empty queue and technicians give the baseline starts, run without the printer.
        if (!fill(admin, n, 0, 0))
            return 2;
        const Figures empty = starts(s, n, false);
        std::printf("empty imprimir and tecnicos:        start median %7.1f ms, longest %7.1f ms\n",
                    median(empty.startMs), *std::max_element(empty.startMs.begin(), empty.startMs.end()));

        // Refill with the history, then repeat the same starts with the printer running.
        if (!fill(admin, n, queue, technicians))
            return 2;
        const Figures office = starts(s, n, true);
        std::printf("imprimir %d, tecnicos %d rows: start median %7.1f ms, longest %7.1f ms\n", queue, technicians,
                    median(office.startMs), *std::max_element(office.startMs.begin(), office.startMs.end()));
        std::printf("  printing program's inserts into imprimir meanwhile: %ld, longest %.1f ms\n", office.inserts,
                    office.longestInsertMs);

        // At least three reference transactions: 20 starts give 5, 8 starts give 3.
        const Figures scan = scanningDelete(s, std::max(3, n / 4));
        std::printf("\nfor reference, a transaction deleting a group by CodProblema (scans and locks the queue)\n"
                    "and then checking tecnicos before its commit:\n"
                    "  %7.1f ms median; the printing program's longest insert meanwhile %.1f ms\n",
                    median(scan.startMs), scan.longestInsertMs);

        QSqlQuery drop(admin);
        // Dropped only on this path; the early returns with 2 leave the database on the server.
        drop.exec(QStringLiteral("drop database %1").arg(QLatin1String(kDatabase)));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
    return 0;
}
