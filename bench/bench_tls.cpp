// What TLS costs the terminal: the board's refresh (as the window's
// background loader runs it), a start and a finish of a repair, and opening
// a connection, over a plain link and over TLS (tls = required, and
// tls = verify with its check before the login), on two servers started
// alike and loaded with the same office-sized database; time per action and
// the ratio to plain.
//
// Needs VANTOREL_DB_HOST/PORT/USER/PASSWORD (the plain server) and
// VANTOREL_TLS_HOST/PORT/USER/PASSWORD/CERTS (the server with TLS), with the
// database VANTOREL_DB_NAME loaded on both; see bench/run-tls-bench.sh.
// Options: --runs N (20). A benchmark reports; it does not fail.
#include "bench/BenchFigures.h"
#include "data/rows/Statement.h"
#include "data/connection/TlsProbe.h"
#include "workshop/board/BoardLoader.h"
#include "workshop/repair/Repair.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

namespace {

workshop::UserContext benchUser()
{
    workshop::UserContext u;
    u.USUARIO = QStringLiteral("BENCH");
    u.CODUSUARIO = QStringLiteral("900");
    u.CODFUNC = QStringLiteral("900");
    u.CODBOX = QStringLiteral("1");
    u.NOME_BOX = QStringLiteral("Box 1");
    return u;
}

workshop::RepairTarget item(qint64 order)
{
    workshop::RepairTarget t;
    t.codproblema = workshop::ProblemCode(order * 10);
    t.problemNumped = workshop::OrderNumber(order);
    t.headerNumped = workshop::OrderNumber(order);
    t.descricao = QStringLiteral("BANCADA");
    return t;
}

// Orders first.. with one problem item of two item lines, waiting for the
// mechanic.
void addOrders(data::Database& db, qint64 first, int count)
{
    data::Transaction tx(db);
    for (qint64 o = first; o < first + count; ++o) {
        data::Statement order(db, QStringLiteral(R"(insert into pedido (numped, codcli, tipoos, tipopedido, status, codfuncTecnico, chamarcliente)
values (:numped, 1, 'S', 'I', 'A', 0, 0))"));
        order.bind(QStringLiteral("numped"), o).exec();
        data::Statement p(db, QStringLiteral(R"(insert into problemaitens (codproblema, numped, descricao, status)
values (:c, :numped, 'BANCADA', 'A'))"));
        p.bind(QStringLiteral("c"), o * 10).bind(QStringLiteral("numped"), o).exec();
        data::Statement l(db, QStringLiteral(R"(insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso)
values (:numped, 1, :c, 1, 0, 'N'), (:numped, 1, :c, 2, 0, 'N'))"));
        l.bind(QStringLiteral("c"), o * 10).bind(QStringLiteral("numped"), o).exec();
    }
    tx.commit();
}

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
    double open = 0;
    double refresh = 0;
    double start = 0;
    double finish = 0;
    QString link;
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
    data::Database db(QStringLiteral("bench_tls_%1").arg(QLatin1String(label)));
    db.setSettings(s);
    f.open = bench::timeMs(runs, [&] { db.open(false); });
    f.link = db.linkSecurity().tlsVersion.isEmpty() ? QStringLiteral("plain") : db.linkSecurity().tlsVersion;
    // A run before left its orders: they go first.
    for (const QString& sql : {QStringLiteral("delete from pedidoitens where numped >= :first"),
                               QStringLiteral("delete from problemaitens where numped >= :first"),
                               QStringLiteral("delete from pedido where numped >= :first")})
        data::Statement(db, sql).bind(QStringLiteral("first"), firstOrder).exec();
    addOrders(db, firstOrder, runs);
    const workshop::UserContext u = benchUser();
    std::vector<double> starts;
    std::vector<double> finishes;
    for (int i = 0; i < runs; ++i) {
        workshop::Repair r(db, item(firstOrder + i), u);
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

    data::ConnectionSettings plain = data::ConnectionSettings::fromEnvironment();
    plain.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    data::ConnectionSettings tls = plain;
    tls.host = qEnvironmentVariable("VANTOREL_TLS_HOST", QStringLiteral("127.0.0.1"));
    tls.port = qEnvironmentVariableIntValue("VANTOREL_TLS_PORT");
    tls.user = qEnvironmentVariable("VANTOREL_TLS_USER", tls.user);
    tls.password = qEnvironmentVariable("VANTOREL_TLS_PASSWORD");
    if (tls.port <= 0) {
        std::fprintf(stderr, "VANTOREL_TLS_PORT must name the server with TLS\n");
        return 1;
    }
    data::ConnectionSettings required = tls;
    required.tls = data::TlsMode::Required;
    data::ConnectionSettings verify = tls;
    verify.tls = data::TlsMode::Verify;
    verify.ca = QDir(qEnvironmentVariable("VANTOREL_TLS_CERTS")).filePath(QStringLiteral("ca.pem"));

    try {
        const qint64 first = 9000000;
        const Figures p = measure(plain, first, runs, "plain");
        const Figures r = measure(required, first, runs, "required");
        const Figures v = measure(verify, first + runs, runs, "verify");
        std::printf("links: plain %s, required %s, verify %s\n", qPrintable(p.link), qPrintable(r.link),
                    qPrintable(v.link));
        std::printf("per action, median of %d (ms)     plain  required   ratio    verify   ratio\n", runs);
        auto line = [](const char* what, double a, double b, double c) {
            std::printf("  %-28s %8.2f  %8.2f  %6.2f  %8.2f  %6.2f\n", what, a, b, a > 0 ? b / a : 0.0, c,
                        a > 0 ? c / a : 0.0);
        };
        line("board refresh", p.refresh, r.refresh, v.refresh);
        line("start of a repair", p.start, r.start, v.start);
        line("finish of a repair", p.finish, r.finish, v.finish);
        line("opening a connection", p.open, r.open, v.open);
        // The check before the login alone: the greeting read (required),
        // and the TLS handshake with the certificate checked (verify).
        const double probeRequired =
            bench::timeMs(runs, [&] { data::probeServerTls(tls.host, tls.port, required, false, 3000); });
        const double probeVerify =
            bench::timeMs(runs, [&] { data::probeServerTls(tls.host, tls.port, verify, true, 3000); });
        std::printf("  check before the login alone            -  %8.2f          %8.2f\n", probeRequired, probeVerify);
    } catch (const data::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
