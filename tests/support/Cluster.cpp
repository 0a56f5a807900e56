/*
 * Controls the test Galera cluster that the environment describes: the node list, password,
 * directory, an optional user and a pidfile per node. Killing and starting a node go through a
 * bash script, while freezing and resuming send signals to the pid read from the node's pidfile.
 * Status values and fixture statements each run on a short-lived, uniquely named Qt SQL connection
 * that is removed afterwards. ClusterDatabase creates its TestDatabase on the first running node.
 * It then checks that every other running node reports the same table count, reading with
 * wsrep_sync_wait so each node has caught up first.
 */
#include "Cluster.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <signal.h>

namespace cluster {

namespace {

QString scriptPath()
{
    return QStringLiteral(VANTOREL_SOURCE_DIR "/scripts/galera-node.sh");
}

// Checking availability first reports which variable is missing instead of a script failure. The
// script gets the cluster directory, the node number and the action.
bool runNodeScript(int n, const char* action, int timeoutMs, QString* error)
{
    QString why;
    if (!available(&why)) {
        if (error)
            *error = why;
        return false;
    }
    QProcess p;
    // Merged channels let a failure message carry the last 4000 bytes of the script's combined
    // output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {scriptPath(), qEnvironmentVariable("VANTOREL_GALERA_DIR"), QString::number(n),
                                     QString::fromLatin1(action)});
    if (!p.waitForFinished(timeoutMs)) {
        // After a timeout the process is killed and reaped for up to 5 s before the error is
        // returned.
        p.kill();
        p.waitForFinished(5000);
        if (error)
            *error = QStringLiteral("galera-node.sh %1 %2 did not finish in time").arg(n).arg(QLatin1String(action));
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("galera-node.sh %1 %2 failed: %3")
                         .arg(n)
                         .arg(QLatin1String(action), QString::fromLocal8Bit(p.readAll().right(4000)));
        return false;
    }
    return true;
}

// QSqlDatabase keys connections by name, so each status query counts up to a name of its own.
int g_connections = 0;

} // namespace

bool available(QString* why)
{
    // All three must be set; the user is optional and defaults to root in nodeSettings.
    for (const char* var : {"VANTOREL_GALERA_NODES", "VANTOREL_GALERA_PASSWORD", "VANTOREL_GALERA_DIR"}) {
        if (!qEnvironmentVariableIsSet(var)) {
            if (why)
                *why = QStringLiteral("no test cluster: %1 is not set (run the tests through ./run-tests)")
                           .arg(QLatin1String(var));
            return false;
        }
    }
    if (nodeCount() < 2) {
        if (why)
            *why = QStringLiteral("VANTOREL_GALERA_NODES lists fewer than two nodes");
        return false;
    }
    return true;
}

QStringList nodes()
{
    // Empty entries are dropped, so "a:1,,b:2," gives two nodes.
    return qEnvironmentVariable("VANTOREL_GALERA_NODES").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

int nodeCount()
{
    return int(nodes().size());
}

int nodePort(int n)
{
    const QStringList all = nodes();
    if (n < 1 || n > all.size())
        return 0;
    return all.at(n - 1).section(QLatin1Char(':'), -1).toInt();
}

data::ConnectionSettings nodeSettings(int n, const QString& database)
{
    data::ConnectionSettings s;
    const QStringList all = nodes();
    if (n >= 1 && n <= all.size())
        s.host = all.at(n - 1).section(QLatin1Char(':'), 0, -2);
    s.port = nodePort(n);
    s.user = qEnvironmentVariable("VANTOREL_GALERA_USER", QStringLiteral("root"));
    s.password = qEnvironmentVariable("VANTOREL_GALERA_PASSWORD");
    // An empty name leaves the settings' default database.
    if (!database.isEmpty())
        s.database = database;
    return s;
}

bool killNode(int n, QString* error)
{
    return runNodeScript(n, "kill", 30000, error);
}

bool startNode(int n, QString* error)
{
    // Starting waits far longer than killing (240 s against 30 s) because the node must rejoin.
    return runNodeScript(n, "start", 240000, error);
}

namespace {

pid_t nodePid(int n)
{
    // The pidfile path comes from VANTOREL_GALERA_PIDFILE_<n>. An unset variable or an unreadable
    // file gives pid 0.
    QFile f(qEnvironmentVariable(QStringLiteral("VANTOREL_GALERA_PIDFILE_%1").arg(n).toLatin1().constData()));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(f.readAll().trimmed().toLongLong());
}

} // namespace

bool nodeRunning(int n)
{
    const pid_t pid = nodePid(n);
    // Signal 0 only tests whether the process exists.
    return pid > 0 && ::kill(pid, 0) == 0;
}

bool freezeNode(int n, bool frozen, QString* error)
{
    const pid_t pid = nodePid(n);
    // A pid of 0 or less is refused before kill(), which would otherwise signal a process group.
    if (pid <= 0 || ::kill(pid, frozen ? SIGSTOP : SIGCONT) != 0) {
        if (error)
            *error = QStringLiteral("node %1: no process to %2").arg(n).arg(frozen ? "stop" : "continue");
        return false;
    }
    return true;
}

bool waitSynced(int n, int size, int timeoutMs, QString* error)
{
    QElapsedTimer waited;
    waited.start();
    // Polls every 200 ms. A node that does not answer yields empty values and keeps the loop going
    // until the timeout.
    while (waited.elapsed() < timeoutMs) {
        if (nodeStatus(n, QStringLiteral("wsrep_local_state_comment")) == QLatin1String("Synced")
            && nodeStatus(n, QStringLiteral("wsrep_cluster_size")).toInt() == size)
            return true;
        QThread::msleep(200);
    }
    if (error)
        *error = QStringLiteral("node %1 not Synced in a cluster of %2 after %3 ms").arg(n).arg(size).arg(timeoutMs);
    return false;
}

bool restoreAllNodes(QString* error)
{
    // Stops at the first node that fails to start, leaving later nodes untried.
    for (int n = 1; n <= nodeCount(); ++n) {
        if (!nodeRunning(n) && !startNode(n, error))
            return false;
    }
    return true;
}

QString nodeStatus(int n, const QString& variable)
{
    const QString conn = QStringLiteral("cluster_status_%1").arg(++g_connections);
    QString value;
    {
        const data::ConnectionSettings s = nodeSettings(n);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        // Short timeouts let a frozen node give an empty value within seconds instead of blocking
        // the poll.
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=3;MYSQL_OPT_READ_TIMEOUT=5"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select variable_value from information_schema.global_status "
                                     "where variable_name = ?"));
            q.addBindValue(variable);
            if (q.exec() && q.next())
                value = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return value;
}

} // namespace cluster

ClusterDatabase::ClusterDatabase(const QString& name)
    : m_name(name)
{
    QString why;
    if (!cluster::available(&why)) {
        m_error = why;
        return;
    }
    int first = 0;
    // Picks the lowest-numbered running node; the loop ends once one is found.
    for (int n = 1; n <= cluster::nodeCount() && first == 0; ++n) {
        if (cluster::nodeRunning(n))
            first = n;
    }
    if (first == 0) {
        m_error = QStringLiteral("no node of the test cluster runs");
        return;
    }
    m_db = std::make_unique<TestDatabase>(name, cluster::nodeSettings(first));
    // Here m_error stays empty, and error() reports the TestDatabase's own reason.
    if (!m_db->ok())
        return;
    // The setting applies to the admin session only, so the fixture's reads there wait for writes
    // committed on other nodes.
    QSqlQuery(m_db->admin()).exec(QStringLiteral("set session wsrep_sync_wait = 15"));
    const qint64 tables = m_db->scalar(QStringLiteral("select count(*) from information_schema.tables "
                                                      "where table_schema = ?"),
                                       {name})
                              .toLongLong();

    // The other nodes apply the tables' creation in the cluster's order, a
    // moment later: a read with wsrep_sync_wait waits for that.
    for (int n = 1; n <= cluster::nodeCount(); ++n) {
        // Down nodes are skipped. A running node must report exactly the same count, or
        // construction stops with m_error set.
        if (n == first || !cluster::nodeRunning(n))
            continue;
        const QVariant found = scalarOn(n, QStringLiteral("select count(*) from information_schema.tables "
                                                          "where table_schema = ?"),
                                        {name});
        if (found.toLongLong() != tables) {
            m_error = QStringLiteral("node %1 does not have the %2 tables of %3").arg(n).arg(tables).arg(name);
            return;
        }
    }
}

namespace {

// Runs one statement on node n on a connection of its own; the first value
// of its first row (or true for a statement without rows) when it worked.
QVariant runOn(int n, const QString& database, const QString& sql, const QVariantList& values)
{
    // A counter separate from the status one, under its own name prefix.
    static int connections = 0;
    const QString conn = QStringLiteral("cluster_fixture_%1").arg(++connections);
    QVariant value;
    {
        const data::ConnectionSettings s = cluster::nodeSettings(n, database);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(s.database);
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=30"));
        QSqlQuery q(db);
        bool ok = false;
        // The sync wait is set before preparing. If the open, the setting or the prepare fails, ok
        // stays false and no value is returned.
        if (db.open() && q.exec(QStringLiteral("set session wsrep_sync_wait = 15")) && q.prepare(sql)) {
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = q.exec();
            if (ok)
                value = q.isSelect() ? (q.next() ? q.value(0) : QVariant()) : QVariant(true);
        }
        if (!ok)
            qWarning("statement on node %d failed: %s\n%s", n,
                     qPrintable(q.lastError().isValid() ? q.lastError().text() : db.lastError().text()),
                     qPrintable(sql));
        // The query is released before close and removeDatabase for the same handle rule as in
        // nodeStatus.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return value;
}

} // namespace

QVariant ClusterDatabase::scalarOn(int n, const QString& sql, const QVariantList& values) const
{
    return runOn(n, m_name, sql, values);
}

bool ClusterDatabase::execOn(int n, const QString& sql, const QVariantList& values) const
{
    return runOn(n, m_name, sql, values).isValid();
}
