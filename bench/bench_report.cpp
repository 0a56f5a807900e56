// The day report on a year of finished repairs: 200,000 problem items, each
// with its start and finish rows in the system log, and 600,000 pause and
// resume rows (every repair paused once, half of them twice), against the
// report as it was before pauses were counted (start to end of each finished
// repair, three grouped statements) on the same data. Each report runs in
// a process of its own, so that its peak memory is its own.
//
// Server: VANTOREL_DB_HOST/PORT/USER/PASSWORD (bench/run-report-bench.sh
// starts a private one). Options: --repairs N (200000), --pause-rows N
// (600000), --runs N (3), --reuse 1 (keep the data between runs of the
// benchmark: filled when missing, never dropped). A benchmark reports; it
// does not fail.
#include "bench/BenchFigures.h"
#include "data/connection/Database.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "db/SchemaLoader.h"
#include "workshop/report/DayReportQueries.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace {

// Times the day report two ways on a generated year of repairs: the grouped statements of
// currentReport against workshop::readDayReport. main reads the options, connects without a
// default database, fills bench_report unless --reuse finds rows, and then, for the whole year and
// for one day, calls child twice. Each child call starts this same program with --measure, which
// times one report in its own connection and prints four figures that child parses into a Run.
// kFrom and kTo are shared by every report and change only while the options are read, before any
// report runs; the database is dropped at the end unless --reuse is given.
const char* const kDatabase = "bench_report";
// The report's dates: the whole year, or one day (--day) as the owner runs it.
QDate kFrom(2026, 1, 1);
QDate kTo(2026, 12, 31);

// Runs one raw statement on a Qt connection and prints the server's error and the statement on
// failure; the false result ends fill's && chain at the first failing statement.
bool run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
        return false;
    }
    return true;
}

// Repairs spread over the year, 20 technicians, each repair 1 to 73 hours
// from start to finish; pause k of repair r at 1/5 and 3/5 of its span,
// its resume at 2/5 and 4/5.
bool fill(QSqlDatabase& admin, int repairs, int pauseRows)
{
    QString error;
    if (!createWorkshopDatabase(admin, QLatin1String(kDatabase), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // With the default 600000 rows, pairs is 300000 and the pause insert reads seq_0_to_599999,
    // which is 600000 rows; an odd count loses its last row.
    const int pairs = pauseRows / 2;
    // Item seq starts seq % 330 days after 07:00 on Jan 1, plus (seq*7919) % 36000 seconds, and
    // finishes 3600 + (seq*104729) % 259200 seconds later. numped = 1 + seq div 3 puts three items
    // in an order, and seq % 20 picks the technician. For example, seq 1 starts Jan 2 at 09:11:59
    // and finishes 108329 s later. Row k of the pause insert belongs to repair 1 + (k div 2) %
    // repairs. Its kind, k % 2, marks a pause (0) or a resume (1), and its pass is k div 2 div
    // repairs. It lands at (1 + 2*pass + kind)/5 of the span. Row 400001 with 200000 repairs is
    // repair 1, pass 1, a resume at 4/5.
    return run(admin, QStringLiteral(R"(insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario,
 dtinicio, hrinicio, codusurFim, usuarioFim, dtfim, hrfim)
 select seq, 1 + seq div 3, concat('PROBLEMA ', seq), 'F', 1 + seq % 20, concat('TEC', 1 + seq % 20),
 date(i), time(i), 1 + seq % 20, concat('TEC', 1 + seq % 20), date(f), time(f)
 from (select seq, timestamp('2026-01-01 07:00:00') + interval (seq % 330) day + interval ((seq * 7919) % 36000) second i,
   timestamp('2026-01-01 07:00:00') + interval (seq % 330) day + interval ((seq * 7919) % 36000) second
   + interval (3600 + (seq * 104729) % (3 * 86400)) second f
   from seq_1_to_%1) s)")
                          .arg(repairs))
        && run(admin, QStringLiteral(R"(insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema)
 select dtinicio, hrinicio, concat('INICIADO O CONSERTO DO PROBLEMA: ', descricao), numped, codusur, usuario, codproblema
 from problemaitens)"))
        && run(admin, QStringLiteral(R"(insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema)
 select dtfim, hrfim, concat('FINALIZADO O CONSERTO DO PROBLEMA: ', descricao), numped, codusurFim, usuarioFim, codproblema
 from problemaitens)"))
        && run(admin, QStringLiteral(R"(insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema)
 select date(t), time(t), if(kind = 0, concat('PAUSADO O CONSERTO DO PROBLEMA: ', descricao, ' - MOTIVO: FIM DO EXPEDIENTE'),
   concat('RETOMADO O CONSERTO DO PROBLEMA: ', descricao)), numped, codusur, usuario, codproblema
 from (select p.numped, p.codusur, p.usuario, p.codproblema, p.descricao, k.seq % 2 kind,
   timestamp(p.dtinicio, p.hrinicio) + interval (timestampdiff(second, timestamp(p.dtinicio, p.hrinicio),
     timestamp(p.dtfim, p.hrfim)) * (1 + 2 * (k.seq div 2 div %1) + k.seq % 2) div 5) second t
   from seq_0_to_%2 k join problemaitens p on p.codproblema = 1 + (k.seq div 2) % %1) e)")
                          .arg(repairs)
                          .arg(pairs * 2 - 1))
        && run(admin, QStringLiteral("analyze table problemaitens, log_sistema"));
}

// The report before pauses were counted: the same starts, finishes with
// start to end of each, and reopens, each grouped by the server.
qint64 currentReport(data::Database& db)
{
    // Adds the started counts, the finished seconds and the reopen counts into one figure. The
    // figure only proves that every row was read and gives a number to print; it is not comparable
    // to workedReport's figure.
    qint64 sum = 0;
    data::Statement started(db, QStringLiteral(R"(select codusur, max(usuario) usuario, count(*) iniciados
 from problemaitens
 where dtinicio between :de and :ate
 group by codusur)"));
    started.bind(QStringLiteral("de"), kFrom).bind(QStringLiteral("ate"), kTo).exec();
    while (started.next())
        sum += data::integerValue(started.value(2));
    // greatest(0, ...) keeps a finish stamped before its start from lowering the sum, and ifnull
    // covers a group with no seconds.
    data::Statement finished(db, QStringLiteral(R"(select codusurFim, max(usuarioFim) usuarioFim, count(*) finalizados,
 cast(ifnull(sum(greatest(0, timestampdiff(second, timestamp(dtinicio, hrinicio), timestamp(dtfim, hrfim)))), 0) as signed) segundos
 from problemaitens
 where dtfim between :de and :ate
 group by codusurFim)"));
    finished.bind(QStringLiteral("de"), kFrom).bind(QStringLiteral("ate"), kTo).exec();
    while (finished.next())
        sum += data::integerValue(finished.value(3));
    // Matches log rows by their text prefix; none of the rows fill inserts begin with it.
    data::Statement reopened(db, QStringLiteral(R"(select codusur, max(usuario) usuario, count(*) reaberturas
 from log_sistema
 where data between :de and :ate
 and log like :log
 group by codusur)"));
    reopened.bind(QStringLiteral("de"), kFrom)
        .bind(QStringLiteral("ate"), kTo)
        .bind(QStringLiteral("log"), QStringLiteral("REABERTURA DO CONSERTO DO PROBLEMA: %"))
        .exec();
    while (reopened.next())
        sum += data::integerValue(reopened.value(2));
    return sum;
}

qint64 workedReport(data::Database& db)
{
    // The figure is the total seconds that the report built by readDayReport gives for the whole
    // span.
    return workshop::readDayReport(db, kFrom, kTo).total().seconds;
}

// Peak resident memory of this process so far, in kB.
long peakKb()
{
    // A line like "VmHWM:   12345 kB" yields 12345; -1 means the file or the line was not found.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// One report `runs` times in this process: "<median ms> <peak kB before> <peak kB after> <figure>".
int measure(const QString& which, int runs)
{
    data::ConnectionSettings s = data::ConnectionSettings::fromEnvironment();
    s.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    s.database = QString::fromLatin1(kDatabase);
    data::Database db(QStringLiteral("bench_report"));
    db.setSettings(s);
    db.open();
    // Taken after the connection is open, so the difference printed below leaves out what
    // connecting costs.
    const long before = peakKb();
    qint64 figure = 0;
    const double ms = bench::timeMs(runs, [&] {
        figure = which == QLatin1String("current") ? currentReport(db) : workedReport(db);
    });
    // A single line of four space-separated values is the only output that child accepts.
    std::printf("%.1f %ld %ld %lld\n", ms, before, peakKb(), static_cast<long long>(figure));
    return 0;
}

struct Run
{
    double ms = 0;
    long before = 0;
    long peak = 0;
    long long figure = 0;
};

// Starts this program again with --measure, forwards its stderr, and waits without a time limit.
// Output that does not split into exactly four fields leaves an all-zero Run.
Run child(const QString& which, int runs, bool oneDay)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--measure"), which, QStringLiteral("--runs"), QString::number(runs)};
    if (oneDay)
        args << QStringLiteral("--day") << QStringLiteral("1");
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    Run r;
    if (f.size() == 4) {
        r.ms = f[0].toDouble();
        r.before = f[1].toLong();
        r.peak = f[2].toLong();
        r.figure = f[3].toLongLong();
    } else {
        std::fprintf(stderr, "%s report: no figures\n", qPrintable(which));
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int repairs = 200000;
    int pauseRows = 600000;
    int runs = 3;
    QString measureWhich;
    bool reuse = false;
    const QStringList args = app.arguments();
    // Each option takes the next argument as its value. A last argument with no value is ignored,
    // and --runs is raised to at least 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--repairs"))
            repairs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--pause-rows"))
            pauseRows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--reuse"))
            reuse = args[i + 1] == QLatin1String("1");
        else if (args[i] == QLatin1String("--measure"))
            measureWhich = args[i + 1];
        else if (args[i] == QLatin1String("--day") && args[i + 1] == QLatin1String("1"))
            kFrom = kTo = QDate(2026, 6, 15);
    }
    // Checked before measure mode too, because each child inherits this environment and needs the
    // same port.
    if (!qEnvironmentVariableIsSet("VANTOREL_DB_PORT")) {
        std::fprintf(stderr, "VANTOREL_DB_PORT is not set (run bench/run-report-bench.sh)\n");
        return 2;
    }
    // Measure mode never touches the admin connection or the data.
    if (!measureWhich.isEmpty())
        return measure(measureWhich, runs);

    data::ConnectionSettings server = data::ConnectionSettings::fromEnvironment();
    server.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    {
        // No database name is set, so fill can create bench_report and the queries below name its
        // tables with the schema prefix.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_admin"));
        admin.setHostName(server.host);
        admin.setPort(server.port);
        admin.setUserName(server.user);
        admin.setPassword(server.password);
        if (!admin.open()) {
            std::fprintf(stderr, "cannot reach the server: %s\n", qPrintable(admin.lastError().text()));
            return 2;
        }
        std::printf("day report for %s..%s: %d finished repairs, %d pause and resume rows, median of %d runs\n",
                    qPrintable(kFrom.toString(Qt::ISODate)), qPrintable(kTo.toString(Qt::ISODate)), repairs, pauseRows,
                    runs);
        QSqlQuery filled(admin);
        // A failed count, for example when the database does not exist yet, counts as not kept, so
        // fill runs.
        const bool kept = reuse && filled.exec(QStringLiteral("select count(*) from bench_report.problemaitens"))
            && filled.next() && filled.value(0).toLongLong() > 0;
        if (!kept && !fill(admin, repairs, pauseRows))
            return 2;
        QSqlQuery count(admin);
        count.exec(QStringLiteral("select count(*) from bench_report.log_sistema"));
        count.next();
        std::printf("system log: %lld rows\n\n", count.value(0).toLongLong());

        // Each child is a fresh process, so its peak memory reflects only its own connection and
        // report.
        for (const bool oneDay : {false, true}) {
            const Run current = child(QStringLiteral("current"), runs, oneDay);
            const Run worked = child(QStringLiteral("worked"), runs, oneDay);
            std::printf("%s\n%-34s %9s %14s %14s\n", oneDay ? "\none day (2026-06-15):" : "the whole year:", "",
                        "time ms", "peak RSS kB", "report adds kB");
            std::printf("%-34s %9.1f %14ld %14ld\n", "before (start to end)", current.ms, current.peak,
                        current.peak - current.before);
            std::printf("%-34s %9.1f %14ld %14ld\n", "time worked (less pauses)", worked.ms, worked.peak,
                        worked.peak - worked.before);
            // A child that printed no figures leaves ms or peak at zero, and this guard then skips
            // the ratio rather than dividing by zero.
            if (current.ms > 0 && current.peak > 0)
                std::printf("ratio: time %.2fx, peak memory %.2fx\n", worked.ms / current.ms,
                            double(worked.peak) / double(current.peak));
        }

        if (!reuse) {
            QSqlQuery drop(admin);
            drop.exec(QStringLiteral("drop database %1").arg(QLatin1String(kDatabase)));
        }
        admin.close();
    }
    // Called after the block has closed, once the admin handle is out of scope, because Qt wants
    // no open handle on a connection that is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
    return 0;
}
