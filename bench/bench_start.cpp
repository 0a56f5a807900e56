// Start of a repair over a slow network: what "INICIAR CONSERTO" sends once
// the mechanic has said Yes (the item list's refresh, the pending-request
// test, the start with its log row, technician and print queue, and the
// buttons' read) on a problem item with 50 item lines, through a loopback
// proxy that holds every chunk 1 ms in each direction (a 2 ms round trip).
//
// Prints the statements the server executed (its Questions counter), the
// prepares, the chunks the client sent, and the time. A benchmark reports;
// it does not fail.
//
// Server: VANTOREL_DB_HOST/PORT/USER/PASSWORD (bench/run-start-bench.sh
// starts a private one). Options: --lines N (50), --runs N (20).
#include "TcpProxy.h"
#include "data/connection/Database.h"
#include "db/SchemaLoader.h"
#include "data/rows/Dataset.h"
#include "data/rows/Statement.h"
#include "workshop/repair/ItemLines.h"
#include "workshop/repair/Repair.h"
#include "workshop/login/UserContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// These are the header order and the problem item the action works on; setup gives them ids that
// no noise row uses.
constexpr int kOrder = 1000;
constexpr int kProblem = 500;
const char* const kDatabase = "bench_start";

// Without values the text runs directly. With values it is prepared and the values are bound by
// position, in the order of the ? marks. A failure prints the error and the text and returns
// false.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& values = {})
{
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        std::fprintf(stderr, "setup statement failed: %s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
    return ok;
}

bool createDatabase(QSqlDatabase& admin, int lines)
{
    QString error;
    if (!createWorkshopDatabase(admin, QLatin1String(kDatabase), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    QSqlQuery q(admin);
    run(q, QStringLiteral("insert into cadfunc (codfunc, nome, CodBox) values (1, 'JOAO', 3), (2, 'MARIA', 3)"));
    run(q, QStringLiteral("insert into cadprod (codprod, descricao, referencia, revenda) values "
                          "(1, 'FILTRO', 'F-1', 'S'), (2, 'MAO DE OBRA', 'MO', 'N'), (3, 'OLEO', 'O-1', 'S')"));
    run(q, QStringLiteral("insert into pedido (numped, tipoos, status, codfuncTecnico) values (?, 'S', 'A', 2)"), {kOrder});
    // In the loops below, line i gets product 1 + i % 3 and employee 1 on odd i or 0 on even i, so
    // 50 lines split 25 and 25. The noise rows use orders kOrder+1 to kOrder+20 and problems
    // kProblem+1 to kProblem+40, so none of them belongs to the measured item.
    run(q, QStringLiteral("insert into problemaitens (codproblema, numped, descricao, status) values (?, ?, 'RODA', 'A')"),
        {kProblem, kOrder});
    // Lines of both halves of the list: with an employee, and without.
    for (int i = 0; i < lines; ++i)
        run(q, QStringLiteral("insert into pedidoitens (numped, codprod, codproblema, qt, ptabela, punit, codfunc, impresso) "
                              "values (?, ?, ?, ?, 10, 9, ?, 'N')"),
            {kOrder, 1 + i % 3, kProblem, 1.5 + i, i % 2 ? QVariant(1) : QVariant(0)});
    // Some noise: other orders' lines and problems.
    for (int i = 0; i < 200; ++i)
        run(q, QStringLiteral("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) "
                              "values (?, 1, ?, 1, 1, 'N')"),
            {kOrder + 1 + i % 20, kProblem + 1 + i % 40});
    return true;
}

// Puts the problem back to status 'A' with no start date or time and its lines unprinted, and
// empties the log, technician and print tables, so every run starts the same item from the same
// state. It goes over the admin connection, which reaches the server without the proxy and falls
// outside db's session counters.
void resetProblem(QSqlDatabase& admin)
{
    QSqlQuery q(admin);
    run(q, QStringLiteral("update problemaitens set status='A', dtinicio=null, hrinicio=null where codproblema=?"), {kProblem});
    run(q, QStringLiteral("update pedidoitens set impresso='N' where codproblema=?"), {kProblem});
    run(q, QStringLiteral("delete from log_sistema"));
    run(q, QStringLiteral("delete from tecnicos"));
    run(q, QStringLiteral("delete from imprimir"));
}

// Reads one session counter through db and returns its value, or -1 when no row comes back. Each
// call is itself a statement on db's session.
qlonglong status(data::Database& db, const char* name)
{
    data::Statement s(db, QStringLiteral("show session status like '%1'").arg(QLatin1String(name)));
    s.exec();
    return s.next() ? s.value(1).toLongLong() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int lines = 50;
    int runs = 20;
    const QStringList args = app.arguments();
    // The test i + 1 < size ignores a flag with no value after it; a value that isn't a number
    // reads as 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--lines"))
            lines = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = args.at(i + 1).toInt();
    }

    data::ConnectionSettings server = data::ConnectionSettings::fromEnvironment();
    server.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    if (!qEnvironmentVariableIsSet("VANTOREL_DB_PORT")) {
        std::fprintf(stderr, "VANTOREL_DB_PORT is not set (run bench/run-start-bench.sh)\n");
        return 2;
    }

    int rc = 0;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_admin"));
        admin.setHostName(server.host);
        admin.setPort(server.port);
        admin.setUserName(server.user);
        admin.setPassword(server.password);
        // admin goes straight to the server's port, so setup and resets are neither delayed nor
        // seen by the proxy's counters.
        if (!admin.open() || !createDatabase(admin, lines)) {
            std::fprintf(stderr, "cannot prepare the benchmark database: %s\n", qPrintable(admin.lastError().text()));
            return 2;
        }

        // The proxy runs its own thread and event loop: the program's calls block.
        TcpProxy proxy(static_cast<quint16>(server.port));
        proxy.setDelay(1);
        const quint16 proxyPort = proxy.port();

        {
            // db and everything built on it live in this block, so they are gone before admin is
            // closed and removed.
            data::Database db(QStringLiteral("bench_start"));
            data::ConnectionSettings viaProxy = server;
            viaProxy.port = proxyPort;
            viaProxy.database = QString::fromLatin1(kDatabase);
            db.setSettings(viaProxy);
            db.open();

            workshop::UserContext user;
            user.USUARIO = QStringLiteral("ANA");
            user.CODUSUARIO = QStringLiteral("7");
            user.CODFUNC = QStringLiteral("1");
            user.CODBOX = QStringLiteral("3");
            user.NOME_BOX = QStringLiteral("Box São João");
            workshop::RepairTarget target;
            target.codproblema = workshop::ProblemCode(kProblem);
            target.problemNumped = workshop::OrderNumber(kOrder);
            target.headerNumped = workshop::OrderNumber(kOrder);
            target.descricao = QStringLiteral("RODA");

            // The item list is opened once before the runs; each run times only its refresh.
            data::Dataset itemList(db);
            itemList.setSql(workshop::itemListSql());
            workshop::bindItemLines(itemList, workshop::ProblemCode(kProblem), workshop::OrderNumber(kOrder));
            itemList.setKeyField(QStringLiteral("coditem"));
            itemList.open();

            auto questions = [&] { return status(db, "Questions"); };
            // What reading the counters costs in questions, measured, so that
            // only the action's statements are counted.
            qlonglong overhead = 0;
            {
                // This block brackets exactly the reads the measured section adds: two
                // Com_stmt_prepare reads and the closing Questions read. If each read counts as
                // one question, overhead is 3, and it is subtracted from every run's difference.
                const qlonglong a = questions();
                status(db, "Com_stmt_prepare");
                status(db, "Com_stmt_prepare");
                overhead = questions() - a;
            }
            // Indexed by command byte, 0 to 255; each run overwrites them with that run's counts.
            long commandCounts[256] = {};
            long chunkCommands = 0;
            std::vector<double> times;
            qlonglong statements = 0, prepares = 0;
            long chunks = 0;
            bool allStarted = true;
            for (int r = 0; r < runs; ++r) {
                // The reset runs before the counters are read, so its statements fall outside both
                // the Questions window and the proxy's.
                resetProblem(admin);
                const qlonglong q0 = questions();
                const qlonglong p0 = status(db, "Com_stmt_prepare");
                // The proxy's counters are sampled after the Questions and prepare reads and read
                // again before the closing ones, so the status reads never reach the chunk and
                // command counts.
                const long c0 = proxy.clientChunks();
                long cmd0[256];
                for (int i = 0; i < 256; ++i)
                    cmd0[i] = proxy.commands(static_cast<unsigned char>(i));
                QElapsedTimer t;
                t.start();
                // btnIniciarClick after the Yes.
                itemList.refresh();
                // Building the Repair is timed together with the action.
                workshop::Repair repair(db, target, user);
                const bool pending = repair.hasPendingRequest();
                // start() runs only when no request is pending; a pending request leaves started
                // false, and allStarted records the run as failed.
                const bool started = !pending && repair.start() == workshop::Transition::Done;
                repair.buttons();
                times.push_back(t.nsecsElapsed() / 1e6);
                const long c1 = proxy.clientChunks();
                chunkCommands = 0;
                for (int i = 0; i < 256; ++i) {
                    commandCounts[i] = proxy.commands(static_cast<unsigned char>(i)) - cmd0[i];
                    chunkCommands += commandCounts[i];
                }
                const qlonglong p1 = status(db, "Com_stmt_prepare");
                const qlonglong q1 = questions();
                // recordCount() must equal the problem's own lines; the 200 noise rows of other
                // orders and problems must not appear.
                allStarted = allStarted && started && itemList.recordCount() == lines;
                // statements, prepares and chunks keep the last run's figures, while times
                // collects every run.
                statements = q1 - q0 - overhead;
                prepares = p1 - p0;
                chunks = c1 - c0;
            }
            QSqlQuery check(admin);
            run(check, QStringLiteral("select count(*) from imprimir where CodProblema=? and impressao='N'"), {kProblem});
            // The value is -1 when the count query returns no row.
            const int queued = check.next() ? check.value(0).toInt() : -1;

            std::sort(times.begin(), times.end());
            // With 20 runs the sorted index 10 is taken, the upper of the two middle values.
            const double median = times[times.size() / 2];
            const double best = times.front();
            // Each statement is allowed one 2 ms round trip plus 20%: 15 statements give 1.2 x 15
            // x 2 = 36 ms.
            const double goalMs = 1.2 * statements * 2.0;
            std::printf("start of a repair, %d item lines, %d runs, 1 ms hold each way\n", lines, runs);
            std::printf("  statements executed (Questions): %lld   goal <= 15: %s\n", statements,
                        statements <= 15 ? "met" : "missed");
            std::printf("  prepares (Com_stmt_prepare):     %lld\n", prepares);
            std::printf("  chunks sent by the client:       %ld\n", chunks);
            std::printf("  commands sent: ");
            // These are the command bytes the proxy counted, under the names printed for them; the
            // others column is the total minus these five.
            const std::pair<int, const char*> names[] = {{0x03, "query"}, {0x16, "prepare"}, {0x17, "execute"},
                                                         {0x19, "close"}, {0x1a, "reset"}};
            for (const auto& [code, name] : names)
                std::printf("%s %ld, ", name, commandCounts[code]);
            std::printf("others %ld\n", chunkCommands - commandCounts[0x03] - commandCounts[0x16] - commandCounts[0x17] - commandCounts[0x19] - commandCounts[0x1a]);
            std::printf("  time: median %.1f ms, best %.1f ms, worst %.1f ms\n", median, best, times.back());
            // close is left out of the round trips; per the printed label, only commands that wait
            // for an answer are counted.
            const long roundTrips = commandCounts[0x03] + commandCounts[0x16] + commandCounts[0x17] + commandCounts[0x1a];
            std::printf("  round trips (commands that wait for an answer): %ld, %.2f ms each\n", roundTrips,
                        roundTrips > 0 ? median / roundTrips : 0.0);
            std::printf("  goal: within 1.2 x %lld round trips of 2 ms = %.1f ms: %s\n", statements, goalMs,
                        median <= goalMs ? "met" : "missed");
            std::printf("  check: every run started: %s; queue rows after the last run: %d\n",
                        allStarted ? "yes" : "NO", queued);
            // The exit status is 1 when any run failed to start, or when the print queue does not
            // hold one unprinted row per item line after the last run.
            if (!allStarted || queued != lines)
                rc = 1;
        }
        admin.close();
    }
    // This is called after the block, when no QSqlDatabase handle to bench_admin is left.
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
    return rc;
}
