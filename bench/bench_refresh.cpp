// The board's refresh as the window lives it, on a large database: the
// longest stall of the window's event loop during a minute refresh, while a
// plate is typed, and while the server is stopped; and the scans of pedido
// one refresh costs (its server time against one bare scan with the same
// conditions, both through the command-line client).
//
// Needs VANTOREL_DB_HOST/PORT/USER/PASSWORD/NAME of a loaded database and,
// for the stopped server, VANTOREL_DB_PID; see bench/run-refresh-bench.sh.
#include "app/MainWindow.h"
#include "bench/BenchFigures.h"
#include "bench/StallMeter.h"
#include "widgets/Messages.h"
#include "workshop/board/BoardQueries.h"
#include "workshop/board/Session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

using bench::clientMs;
using bench::median;

const char* kScan = "select numped from pedido where status in ('I','A') and dtfatura is null and tipoos='S' "
                    "and tipopedido not in ('C','O')";
// The same scan returning whole rows: what merely handing the lists' rows
// over costs, whatever statement reads them.
const char* kWideScan = "select * from pedido where status in ('I','A') and dtfatura is null and tipoos='S' "
                        "and tipopedido not in ('C','O')";

// No box ever blocks the run; a box would be a finding, so it is counted.
class CountingMessages : public ui::Messages
{
public:
    int shown = 0;
    bool ask(const QString&, const QString&) override { ++shown; return false; }
    void warn(const QString&, const QString&) override { ++shown; }
    void inform(const QString&, const QString&) override { ++shown; }
    void error(const QString&, const QString&) override { ++shown; }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    CountingMessages boxes;
    ui::installMessages(&boxes);

    data::ConnectionSettings s = data::ConnectionSettings::fromEnvironment();
    s.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    // The window reads its host from sys.txt beside the program.
    {
        QFile f(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sys.txt")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(s.host.toUtf8() + "\n");
    }

    // Scans of pedido per refresh.
    QString combined = workshop::boardAndWaitingSql();
    combined.replace(QStringLiteral(":placa"), QStringLiteral("'%%'"));
    const int runs = 3;
    const double scan = clientMs(s, QString::fromLatin1(kScan), runs);
    const double one = clientMs(s, combined, runs);
    std::printf("server time, ms (client, median): bare scan %.1f; both lists' statement %.1f\n", scan, one);
    std::printf("scans of pedido per refresh: %.2f (goal <= 1.40)\n", one / std::max(0.1, scan));
    const double wide = clientMs(s, QString::fromLatin1(kWideScan), runs);
    std::printf("the same scan returning whole rows: %.1f ms (%.2f bare scans)\n", wide, wide / std::max(0.1, scan));

    workshop::Session session(QStringLiteral("bench_refresh"));
    session.db().setSettings(s);
    MainWindow w(session);
    w.resize(1024, 768);
    w.show();
    bench::StallMeter meter;

    // First refresh (connects in the background).
    meter.start();
    w.connectDatabase();
    if (!meter.runUntil([&] { return w.loader()->completedRefreshes() >= 1; }, 120000)) {
        std::printf("first refresh did not end\n");
        return 1;
    }
    double stall = meter.stop();
    std::printf("board rows %d, waiting-list rows %d; first refresh (connect included): longest stall %.1f ms\n",
                session.qryOS().recordCount(), session.qryPendentes().recordCount(), stall);

    // Minute refreshes.
    std::vector<double> refreshStalls, refreshTimes;
    for (int i = 0; i < 5; ++i) {
        const int before = w.loader()->completedRefreshes();
        QElapsedTimer t;
        t.start();
        meter.start();
        w.Timer1Timer();
        meter.runUntil([&] { return w.loader()->completedRefreshes() > before; }, 120000);
        refreshStalls.push_back(meter.stop());
        refreshTimes.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("minute refresh: rows in after %.0f ms (median); longest stall %.1f ms (max of 5, goal <= 50)\n",
                median(refreshTimes), *std::max_element(refreshStalls.begin(), refreshStalls.end()));

    // A plate typed at 80 ms a key, then erased, until the server answered.
    QLineEdit* plate = w.plateFilter();
    plate->setFocus();
    meter.start();
    QElapsedTimer typing;
    typing.start();
    for (QChar c : QStringLiteral("ABC1D")) {
        QTest::keyClick(plate, c.toLatin1());
        meter.runUntil([] { return false; }, 80);
    }
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(plate, Qt::Key_Backspace);
        meter.runUntil([] { return false; }, 80);
    }
    meter.runUntil([&] { return !w.loader()->isFiltering(); }, 120000);
    stall = meter.stop();
    std::printf("typed plate (5 keys and 5 erasures, 80 ms apart): answered after %.0f ms; longest stall %.1f ms "
                "(goal <= 50)\n",
                typing.nsecsElapsed() / 1e6, stall);

    // The server stops answering (SIGSTOP) during a refresh.
    const qint64 pid = qEnvironmentVariableIntValue("VANTOREL_DB_PID");
    if (pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGSTOP);
        meter.start();
        QElapsedTimer t;
        t.start();
        w.Timer1Timer();
        // Keys and F5 meanwhile, as a mechanic would.
        for (QChar c : QStringLiteral("XY")) {
            QTest::keyClick(plate, c.toLatin1());
            meter.runUntil([] { return false; }, 300);
        }
        w.refreshBoth();
        const bool banner = meter.runUntil([&] { return w.staleMode(); }, 120000);
        const double bannerMs = t.nsecsElapsed() / 1e6;
        meter.runUntil([] { return false; }, 12000); // a reconnect attempt or so
        stall = meter.stop();
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        std::printf("server stopped: banner %s after %.0f ms, rows kept %d; longest stall %.1f ms (goal <= 50)\n",
                    banner ? "shown" : "NOT shown", bannerMs, session.qryOS().recordCount(), stall);
        meter.start();
        const bool back = meter.runUntil([&] { return !w.staleMode(); }, 120000);
        stall = meter.stop();
        std::printf("server continued: banner %s; longest stall %.1f ms\n", back ? "gone" : "still shown", stall);
    } else {
        std::printf("server stopped: not measured (VANTOREL_DB_PID not set)\n");
    }
    std::printf("message boxes shown: %d\n", boxes.shown);
    ui::installMessages(nullptr);
    return 0;
}
