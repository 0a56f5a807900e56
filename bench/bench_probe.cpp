// Fifty boards on one server: the server's CPU for the change probe, alone
// and with the refreshes it causes when the office changes a board's order
// every second, against the same boards on the minute refresh alone. Each
// board is the terminal's own loader (its background connection, probe and
// refresh), all in this process; the server's CPU is read from its
// /proc/<pid>/stat (user + system time) before and after each phase.
//
// The two phases with changes run again with the index that --check
// advises for the board (made here on the benchmark's own database, and
// dropped at the end: the terminal never makes one).
//
// BENCH_BOARDS (50), BENCH_SECONDS per phase (60), BENCH_PROBE_MS (2000),
// BENCH_OPEN_ORDERS (200: every older order is invoiced first, as a
// garage's long history). Needs VANTOREL_DB_HOST/PORT/USER/PASSWORD/NAME of
// a loaded database and VANTOREL_DB_PID; see bench/run-probe-bench.sh.
#include "bench/BenchFigures.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardLoader.h"
#include "workshop/board/BoardProbe.h"
#include "workshop/checks/IndexAdvice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace {

// The server's user + system time so far, in seconds.
double serverCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // The fields after the command name (which may hold blanks) in brackets.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the 14th and 15th fields of the line: the 12th and
    // 13th after the name.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

struct Phase
{
    QString name;
    int probeMs = 0;         // 0: no probe
    bool officeChanges = false;
    int boards = 0;          // 0: the idle server alone
};

struct Outcome
{
    double cpuPercent = 0; // of one core
    int probes = 0;
    int refreshes = 0;
    int changes = 0;
    int failures = 0; // refreshes or probes that failed (time-outs under load)
    int setupFailures = 0;
    int probeRefreshes = 0; // of the refreshes, those a probe asked for
};

Outcome run(const Phase& phase, const data::ConnectionSettings& s, qint64 pid, int seconds,
            const QList<qint64>& boardOrders)
{
    std::vector<std::unique_ptr<workshop::BoardLoader>> loaders;
    std::vector<std::unique_ptr<QTimer>> timers;
    int failures = 0;
    for (int i = 0; i < phase.boards; ++i) {
        loaders.push_back(std::make_unique<workshop::BoardLoader>(s));
        QObject::connect(loaders.back().get(), &workshop::BoardLoader::refreshFailed, [&failures] { ++failures; });
    }
    // Every board reads the board once (the baseline), as at start; one
    // after the other, so that fifty first reads at once on two cores do
    // not run past the read time-out (a board whose first read failed
    // tries again).
    for (auto& l : loaders) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int before = l->completedRefreshes();
            const int failedBefore = failures;
            l->refresh();
            waitFor([&] { return l->completedRefreshes() > before; }, 60000);
            if (failures == failedBefore)
                break;
        }
    }
    const int setupFailures = failures;
    int refreshesBefore = 0;
    for (auto& l : loaders)
        refreshesBefore += l->completedRefreshes();

    auto* rng = QRandomGenerator::global();
    for (auto& l : loaders) {
        workshop::BoardLoader* loader = l.get();
        // The minute refresh and the probe, each at a board's own phase.
        auto minute = std::make_unique<QTimer>();
        minute->setInterval(60000);
        QObject::connect(minute.get(), &QTimer::timeout, loader, [loader] { loader->minuteRefresh(); });
        QTimer::singleShot(int(rng->bounded(60000)), minute.get(), [m = minute.get(), loader] {
            loader->minuteRefresh();
            m->start();
        });
        timers.push_back(std::move(minute));
        if (phase.probeMs > 0) {
            auto probe = std::make_unique<QTimer>();
            probe->setInterval(phase.probeMs);
            QObject::connect(probe.get(), &QTimer::timeout, loader, [loader] { loader->probe(); });
            QTimer::singleShot(int(rng->bounded(phase.probeMs)), probe.get(), [p = probe.get()] { p->start(); });
            timers.push_back(std::move(probe));
        }
    }

    // The office: one of the board's orders changes every second.
    data::Database office(QStringLiteral("bench_probe_office"));
    office.setSettings(s);
    int changes = 0;
    // A value no earlier phase wrote: a write that changes nothing moves no
    // change time.
    static int written = 0;
    QTimer officeTimer;
    officeTimer.setInterval(1000);
    QObject::connect(&officeTimer, &QTimer::timeout, [&] {
        data::Statement st(office, QStringLiteral("update pedido set obsinterna = :obs where numped = :numped"));
        st.bind(QStringLiteral("obs"), QStringLiteral("mudança %1").arg(++written))
            .bind(QStringLiteral("numped"), boardOrders.at(changes % boardOrders.size()));
        st.exec();
        ++changes;
    });
    if (phase.officeChanges && !boardOrders.isEmpty())
        officeTimer.start();

    failures = 0;
    int probesBefore = 0;
    int probeRefreshesBefore = 0;
    for (auto& l : loaders)
        probeRefreshesBefore += l->probesThatRefreshed();
    for (auto& l : loaders)
        probesBefore += l->completedProbes();
    const double cpu0 = serverCpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    waitFor([&] { return wall.elapsed() >= seconds * 1000; }, seconds * 1000 + 1000);
    const double cpu1 = serverCpuSeconds(pid);
    const double elapsed = wall.elapsed() / 1000.0;
    officeTimer.stop();
    timers.clear();

    Outcome o;
    o.cpuPercent = (cpu1 - cpu0) / elapsed * 100.0;
    for (auto& l : loaders) {
        o.probes += l->completedProbes();
        o.refreshes += l->completedRefreshes();
    }
    o.probes -= probesBefore;
    o.refreshes -= refreshesBefore;
    o.changes = changes;
    o.failures = failures;
    o.setupFailures = setupFailures;
    for (auto& l : loaders)
        o.probeRefreshes += l->probesThatRefreshed();
    o.probeRefreshes -= probeRefreshesBefore;
    for (auto& l : loaders)
        l->stop();
    return o;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const qint64 pid = qEnvironmentVariableIntValue("VANTOREL_DB_PID");
    if (pid <= 0) {
        QTextStream(stderr) << "VANTOREL_DB_PID is not set\n";
        return 1;
    }
    auto envInt = [](const char* name, int fallback) {
        const int v = qEnvironmentVariableIntValue(name);
        return v > 0 ? v : fallback;
    };
    const int boards = envInt("BENCH_BOARDS", 50);
    const int seconds = envInt("BENCH_SECONDS", 60);
    const int probeMs = envInt("BENCH_PROBE_MS", 2000);
    const int open = envInt("BENCH_OPEN_ORDERS", 200);

    data::Database db(QStringLiteral("bench_probe"));
    data::ConnectionSettings s = db.settings();
    s.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    db.setSettings(s);
    db.open();
    auto scalar = [&](const QString& sql) {
        data::Statement st(db, sql);
        st.exec();
        st.next();
        return st.value(0).toLongLong();
    };
    {
        data::Statement close(db, QStringLiteral(R"(update pedido set dtfatura = coalesce(dtpedido, '2020-01-01')
where dtfatura is null and numped <= (select m from (select max(numped) - :open m from pedido) newest))"));
        close.bind(QStringLiteral("open"), open);
        close.exec();
        data::Statement(db, QStringLiteral("analyze table pedido")).exec();
    }
    const qint64 orders = scalar(QStringLiteral("select count(*) from pedido"));
    const qint64 logRows = scalar(QStringLiteral("select count(*) from log_sistema"));
    QList<qint64> boardOrders;
    {
        data::Statement st(db, workshop::boardAndWaitingSql());
        st.bind(QStringLiteral("placa"), QStringLiteral("%%"));
        st.exec();
        while (st.next())
            if (st.value(QStringLiteral("codfuncTecnico")).toInt() > 0)
                boardOrders << st.value(QStringLiteral("numped")).toLongLong();
    }

    // One probe, as the board's connection sends it, and one refresh's two
    // main statements, through the client.
    const double probeClientMs = bench::clientMs(s, workshop::boardMarkSql(), 200, 5);
    const double probeProgramMs = bench::timeMs(500, [&] {
        data::Statement st = workshop::boardMarkStatement(db);
        st.exec();
        workshop::readBoardMark(st);
    });
    QString both = workshop::boardAndWaitingSql();
    both.replace(QStringLiteral(":placa"), QStringLiteral("'%%'"));
    const double refreshClientMs = bench::clientMs(s, both, 3, 3);

    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(2);
    out << orders << " orders (" << open << " left open, " << boardOrders.size() << " on the board), " << logRows
        << " log rows; " << boards << " boards, " << seconds << " s a phase, probe every " << probeMs << " ms\n";
    out << "one probe: server time " << probeClientMs << " ms (client), round trip in the program " << probeProgramMs
        << " ms; both lists of one refresh: server time " << refreshClientMs << " ms\n";
    out.flush();

    const QList<Phase> phases{
        {QStringLiteral("idle server, no board"), 0, false, 0},
        {QStringLiteral("probes, nothing changes"), probeMs, false, boards},
        {QStringLiteral("probes, a change every second"), probeMs, true, boards},
        {QStringLiteral("minute refresh alone, a change every second"), 0, true, boards},
    };
    out << "phase                                            server CPU (% of one core)  probes  refreshes (by probes)  changes  failed (at start)\n";
    auto report = [&](const Phase& p, const QString& suffix) {
        const Outcome o = run(p, s, pid, seconds, boardOrders);
        out << qSetFieldWidth(49) << Qt::left << p.name + suffix << qSetFieldWidth(0) << qSetFieldWidth(27)
            << Qt::right << o.cpuPercent << qSetFieldWidth(8) << o.probes << qSetFieldWidth(11) << o.refreshes
            << qSetFieldWidth(0) << " (" << o.probeRefreshes << ")" << qSetFieldWidth(9) << o.changes
            << qSetFieldWidth(8) << o.failures << qSetFieldWidth(0) << " (" << o.setupFailures << ")" << Qt::left
            << "\n";
        out.flush();
    };
    for (const Phase& p : phases)
        report(p, QString());
    data::Statement(db, workshop::boardIndexStatement()).exec();
    data::Statement(db, QStringLiteral("analyze table pedido")).exec();
    const double indexedRefreshMs = bench::clientMs(s, both, 3, 3);
    out << "with the index --check advises: both lists of one refresh " << indexedRefreshMs << " ms\n";
    report(phases.at(2), QStringLiteral(", index"));
    report(phases.at(3), QStringLiteral(", index"));
    data::Statement(db, QStringLiteral("drop index ix_pedido_quadro on pedido")).exec();
    out << "goal: probes alone under 2 % of one core over the idle server\n";
    return 0;
}
