#pragma once

// What the benchmarks share: the median of a set of timings, the time of a
// piece of work in the program, and the server time of a statement as the
// command-line client sees it.

#include "data/connection/ConnectionSettings.h"
#include "data/connection/Database.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median time of `runs` runs of f, in ms.
template <typename F> double timeMs(int runs, F&& f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        f();
        t.push_back(e.nsecsElapsed() / 1e6);
    }
    return median(t);
}

// The wall time of one client process running `script` (statements ended by
// ';') on the given database, its output thrown away. The session is set up
// as the terminal's (sql_mode above all: the server's default may refuse
// what the terminal runs).
inline double clientScriptMs(const data::ConnectionSettings& s, const QString& script)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), s.password);
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer e;
    e.start();
    p.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("-B"), QStringLiteral("-h") + s.host,
                                        QStringLiteral("-P") + QString::number(s.port), QStringLiteral("-u") + s.user,
                                        s.database});
    p.waitForStarted();
    p.write((data::Database::sessionSetupSql() + QStringLiteral(";\n") + script).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double ms = e.nsecsElapsed() / 1e6;
    // A statement the server refused would pass for a fast one: say so.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        std::fprintf(stderr, "client run failed: %s\n", p.readAllStandardError().constData());
    return ms;
}

// Server time of a statement through the client: one process runs it `runs`
// times, less one process running "select 1" as often; the median of
// `rounds` such pairs, per run.
inline double clientMs(const data::ConnectionSettings& s, const QString& sql, int runs, int rounds = 3)
{
    auto script = [runs](const QString& statement) {
        QString text;
        for (int i = 0; i < runs; ++i)
            text += statement + QStringLiteral(";\n");
        return text;
    };
    std::vector<double> per;
    for (int i = 0; i < rounds; ++i) {
        const double base = clientScriptMs(s, script(QStringLiteral("select 1")));
        const double total = clientScriptMs(s, script(sql));
        per.push_back(std::max(0.0, total - base) / runs);
    }
    return median(per);
}

} // namespace bench
