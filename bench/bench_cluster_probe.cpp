// On a three-node Galera cluster: how long after a write commits on one node
// the change probe of a board connected to another node sees it. The office
// writes on node 1 (an order's row, at the start of a new second of node 2's
// clock, so that its change time must move; or a row of the system log);
// node 2's probe is asked again and again until its answer differs from the
// one before the write.
//
// Needs VANTOREL_GALERA_NODES/USER/PASSWORD; see
// bench/run-cluster-probe-bench.sh. Option: --rounds N (100).
#include "bench/BenchFigures.h"
#include "data/rows/Statement.h"
#include "db/SchemaLoader.h"
#include "workshop/board/BoardProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTextStream>

#include <QSqlError>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

data::ConnectionSettings node(int n)
{
    const QStringList nodes = qEnvironmentVariable("VANTOREL_GALERA_NODES").split(QLatin1Char(','));
    const QString hostPort = nodes.value(n);
    data::ConnectionSettings s;
    s.host = hostPort.section(QLatin1Char(':'), 0, 0);
    s.port = hostPort.section(QLatin1Char(':'), 1, 1).toInt();
    s.user = qEnvironmentVariable("VANTOREL_GALERA_USER");
    s.password = qEnvironmentVariable("VANTOREL_GALERA_PASSWORD");
    s.database = QStringLiteral("bench_probe");
    return s;
}

workshop::BoardMark mark(data::Database& db)
{
    data::Statement st = workshop::boardMarkStatement(db);
    st.exec();
    return workshop::readBoardMark(st);
}

struct Lags
{
    std::vector<double> ms;
    int polls = 0;
};

void print(QTextStream& out, const char* what, Lags lags)
{
    std::sort(lags.ms.begin(), lags.ms.end());
    if (lags.ms.empty())
        return;
    const auto at = [&](double q) { return lags.ms[std::min(lags.ms.size() - 1, size_t(q * lags.ms.size()))]; };
    out << what << ": median " << at(0.5) << " ms, 90 % " << at(0.9) << " ms, max " << lags.ms.back() << " ms ("
        << lags.ms.size() << " writes, " << lags.polls / int(lags.ms.size()) << " probes each on average)\n";
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.contains(QStringLiteral("--rounds"))
        ? args.value(args.indexOf(QStringLiteral("--rounds")) + 1).toInt()
        : 100;
    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(2);

    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_admin"));
        const data::ConnectionSettings s = node(0);
        admin.setHostName(s.host);
        admin.setPort(s.port);
        admin.setUserName(s.user);
        admin.setPassword(s.password);
        QString error;
        if (!admin.open() || !createWorkshopDatabase(admin, s.database, &error)) {
            std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(error + admin.lastError().text()));
            return 1;
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));

    data::Database office(QStringLiteral("office"));
    office.setSettings(node(0));
    data::Database board(QStringLiteral("board"));
    board.setSettings(node(1));
    data::Statement(office, QStringLiteral("insert into pedido (numped, codcli, tipoos, tipopedido, status, "
                                           "codfuncTecnico) values (1, 1, 'S', 'I', 'A', 5)"))
        .exec();

    // Waits until the board's node has the order (the set-up's writes).
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 10000) {
        data::Statement st(board, QStringLiteral("select count(*) from pedido"));
        st.exec();
        if (st.next() && st.value(0).toInt() == 1)
            break;
    }

    Lags updates, logRows;
    for (int i = 0; i < rounds; ++i) {
        const bool log = i % 2 == 1;
        workshop::BoardMark before = mark(board);
        if (!log) {
            // A change time moves only in a later second, and the server
            // stamps a commit with a clock a little behind NOW().
            while (before.newest.isValid() && before.serverNow < before.newest.addMSecs(1100))
                before = mark(board);
        }
        QElapsedTimer t;
        data::Statement write(office, log ? QStringLiteral("insert into log_sistema (data, hora, log) values "
                                                           "(current_date, current_time, 'X')")
                                          : QStringLiteral("update pedido set obsinterna = :n where numped = 1"));
        if (!log)
            write.bind(QStringLiteral("n"), i);
        write.exec();
        t.start();
        Lags& lags = log ? logRows : updates;
        while (t.elapsed() < 10000) {
            ++lags.polls;
            if (!(mark(board) == before))
                break;
        }
        lags.ms.push_back(t.nsecsElapsed() / 1e6);
        if (t.elapsed() >= 10000)
            std::fprintf(stderr, "round %d: no change seen within 10 s\n", i);
    }
    out << "a write on node 1 seen by the probe on node 2, from its commit:\n";
    print(out, "  an order's row (change time)", updates);
    print(out, "  a system log row (newest key)", logRows);
    return 0;
}
