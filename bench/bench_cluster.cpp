// The terminal on a three-node Galera cluster against the same on a single
// server, both holding the same office-sized database: the board's refresh
// (as the window's background loader runs it), a start and a finish of a
// repair, time per action and the cluster's ratio; then two terminals on two
// different nodes working the same orders at the same moments, and how many
// of their actions the cluster refused and the terminal ran a second time.
//
// Needs VANTOREL_DB_HOST/PORT/USER/PASSWORD (single server) and
// VANTOREL_GALERA_NODES/USER/PASSWORD, with the database VANTOREL_DB_NAME
// loaded on both; see bench/run-cluster-bench.sh. Options: --runs N (20),
// --rounds N (40). A benchmark reports; it does not fail.
#include "bench/BenchFigures.h"
#include "data/connection/OneWinner.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardLoader.h"
#include "workshop/repair/Repair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kFirstOrder = 9000000;

workshop::UserContext benchUser(int n)
{
    workshop::UserContext u;
    u.USUARIO = QStringLiteral("BENCH%1").arg(n);
    u.CODUSUARIO = QString::number(900 + n);
    u.CODFUNC = QString::number(900 + n);
    u.CODBOX = QStringLiteral("1");
    u.NOME_BOX = QStringLiteral("Box 1");
    return u;
}

workshop::RepairTarget item(qint64 order, int k)
{
    workshop::RepairTarget t;
    t.codproblema = workshop::ProblemCode(order * 10 + k);
    t.problemNumped = workshop::OrderNumber(order);
    t.headerNumped = workshop::OrderNumber(order);
    t.descricao = QStringLiteral("BANCADA");
    return t;
}

// Orders first.. with two problem items of two item lines each, waiting for
// the mechanic; an order of the same run is never used twice.
void addOrders(data::Database& db, qint64 first, int count)
{
    data::Transaction tx(db);
    for (qint64 o = first; o < first + count; ++o) {
        data::Statement order(db, QStringLiteral(R"(insert into pedido (numped, codcli, tipoos, tipopedido, status, codfuncTecnico, chamarcliente)
values (:numped, 1, 'S', 'I', 'A', 0, 0))"));
        order.bind(QStringLiteral("numped"), o).exec();
        for (int k = 0; k < 2; ++k) {
            data::Statement p(db, QStringLiteral(R"(insert into problemaitens (codproblema, numped, descricao, status)
values (:c, :numped, 'BANCADA', 'A'))"));
            p.bind(QStringLiteral("c"), o * 10 + k).bind(QStringLiteral("numped"), o).exec();
            data::Statement l(db, QStringLiteral(R"(insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso)
values (:numped, 1, :c, 1, 0, 'N'), (:numped, 1, :c, 2, 0, 'N'))"));
            l.bind(QStringLiteral("c"), o * 10 + k).bind(QStringLiteral("numped"), o).exec();
        }
    }
    tx.commit();
}

// One refresh of the board as the window starts it, to its rows.
double refreshMs(workshop::BoardLoader& loader)
{
    const int before = loader.completedRefreshes();
    QElapsedTimer t;
    t.start();
    loader.refresh();
    while (loader.completedRefreshes() == before)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return t.nsecsElapsed() / 1e6;
}

struct Figures
{
    double refresh = 0;
    double start = 0;
    double finish = 0;
};

Figures measure(const data::ConnectionSettings& s, qint64 firstOrder, int runs, const char* label)
{
    Figures f;
    {
        workshop::BoardLoader loader(s);
        bool failed = false;
        QObject::connect(&loader, &workshop::BoardLoader::refreshFailed, [&](const QString& m, bool) {
            std::fprintf(stderr, "%s: refresh failed: %s\n", label, qPrintable(m));
            failed = true;
        });
        refreshMs(loader); // connects and reads the company row once
        std::vector<double> t;
        for (int i = 0; i < runs / 2 + 1; ++i)
            t.push_back(refreshMs(loader));
        f.refresh = failed ? -1 : bench::median(t);
    }
    data::Database db(QStringLiteral("bench_cluster_%1").arg(QLatin1String(label)));
    db.setSettings(s);
    db.open(false);
    addOrders(db, firstOrder, runs);
    const workshop::UserContext u = benchUser(0);
    std::vector<double> starts;
    std::vector<double> finishes;
    for (int i = 0; i < runs; ++i) {
        workshop::Repair r(db, item(firstOrder + i, 0), u);
        QElapsedTimer t;
        t.start();
        if (r.start() != workshop::Transition::Done)
            std::fprintf(stderr, "%s: start refused\n", label);
        starts.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        if (r.finish().transition != workshop::Transition::Done)
            std::fprintf(stderr, "%s: finish refused\n", label);
        finishes.push_back(t.nsecsElapsed() / 1e6);
    }
    f.start = bench::median(starts);
    f.finish = bench::median(finishes);
    return f;
}

// Two terminals on two nodes each start, then finish, their own problem item
// of the same order in the same moment, every round.
void contention(const data::ConnectionSettings& a, const data::ConnectionSettings& b, qint64 firstOrder, int rounds)
{
    {
        data::Database db(QStringLiteral("bench_cluster_seed"));
        db.setSettings(a);
        addOrders(db, firstOrder, rounds);
    }
    // Let the other node apply the new orders before the race.
    QThread::msleep(500);
    std::barrier sync(2);
    std::atomic<int> errors{0};
    std::atomic<int> refused{0};
    std::atomic<int> completed{0};
    const qint64 rerunsBefore = data::clusterRerunCount();
    QElapsedTimer wall;
    wall.start();
    auto terminal = [&](int n) {
        data::Database db(QStringLiteral("bench_cluster_race_%1").arg(n));
        db.setSettings(n == 0 ? a : b);
        const workshop::UserContext u = benchUser(n);
        for (int i = 0; i < rounds; ++i) {
            workshop::Repair r(db, item(firstOrder + i, n), u);
            sync.arrive_and_wait();
            bool finishing = false;
            try {
                if (r.start() != workshop::Transition::Done)
                    refused++;
                finishing = true;
                sync.arrive_and_wait();
                const workshop::FinishResult f = r.finish();
                if (f.transition != workshop::Transition::Done)
                    refused++;
                if (f.orderComplete)
                    completed++;
            } catch (const data::DbError& e) {
                std::fprintf(stderr, "terminal %d: %s\n", n, qPrintable(e.message()));
                errors++;
                if (!finishing)
                    sync.arrive_and_wait();
            }
        }
    };
    std::thread ta(terminal, 0);
    std::thread tb(terminal, 1);
    ta.join();
    tb.join();
    const double ms = wall.nsecsElapsed() / 1e6;
    const qint64 reruns = data::clusterRerunCount() - rerunsBefore;
    const int actions = 4 * rounds;
    std::printf("two terminals on two nodes, same orders, %d rounds (%d actions: start and finish each):\n", rounds, actions);
    std::printf("  second runs after a certification failure  %lld (%.1f %% of the actions)\n",
                static_cast<long long>(reruns), 100.0 * double(reruns) / actions);
    std::printf("  actions told as refused / errors            %d / %d\n", refused.load(), errors.load());
    std::printf("  orders completed                            %d of %d\n", completed.load(), rounds);
    std::printf("  time per round                              %.1f ms\n", ms / rounds);
}

int option(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = option(args, QStringLiteral("--runs"), 20);
    const int rounds = option(args, QStringLiteral("--rounds"), 40);

    data::ConnectionSettings single = data::ConnectionSettings::fromEnvironment();
    single.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    std::vector<data::ConnectionSettings> nodes;
    for (const QString& entry : qEnvironmentVariable("VANTOREL_GALERA_NODES").split(u',', Qt::SkipEmptyParts)) {
        data::ConnectionSettings s = single;
        const qsizetype colon = entry.lastIndexOf(u':');
        s.host = entry.left(colon).trimmed();
        s.port = entry.mid(colon + 1).toInt();
        s.user = qEnvironmentVariable("VANTOREL_GALERA_USER", s.user);
        s.password = qEnvironmentVariable("VANTOREL_GALERA_PASSWORD");
        nodes.push_back(s);
    }
    if (nodes.size() < 2) {
        std::fprintf(stderr, "VANTOREL_GALERA_NODES must list the cluster's nodes\n");
        return 1;
    }

    try {
        const Figures one = measure(single, kFirstOrder, runs, "single");
        const Figures three = measure(nodes.at(0), kFirstOrder, runs, "cluster");
        std::printf("per action, median of %d (ms)        single   cluster   ratio\n", runs);
        auto line = [](const char* what, double a, double b) {
            std::printf("  %-32s %8.1f  %8.1f  %6.2f\n", what, a, b, a > 0 ? b / a : 0.0);
        };
        line("board refresh", one.refresh, three.refresh);
        line("start of a repair", one.start, three.start);
        line("finish of a repair", one.finish, three.finish);
        contention(nodes.at(0), nodes.at(1), kFirstOrder + runs, rounds);
    } catch (const data::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
