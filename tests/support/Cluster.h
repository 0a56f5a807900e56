#pragma once

#include "TestDatabase.h"

#include "data/connection/ConnectionSettings.h"

#include <QString>
#include <QStringList>

#include <memory>

// The three-node Galera cluster the test command starts beside the single
// server (scripts/galera-start.sh), from VANTOREL_GALERA_NODES, _USER,
// _PASSWORD and _DIR. Nodes are numbered 1 to 3, as the scripts number them.
// A missing cluster fails the test, never skips it.
//
// Tests that use the cluster take its ctest resource lock (test programs
// whose name holds "cluster" get it): one of them may kill a node.
namespace cluster {

// False, with the reason, when the test command gave no cluster.
bool available(QString* why = nullptr);

// "127.0.0.1:port" per node, in node order.
QStringList nodes();
int nodeCount();

// A connection to node n (1-based) and the given database.
data::ConnectionSettings nodeSettings(int n, const QString& database = {});
int nodePort(int n);

// SIGKILL node n, as a crash would. Returns once the process is gone.
bool killNode(int n, QString* error = nullptr);
// Starts node n again and returns once it has rejoined and is Synced (a few
// seconds to half a minute: it catches up through IST). Blocks the caller.
bool startNode(int n, QString* error = nullptr);
// SIGSTOP (frozen) or SIGCONT node n, as a machine that hangs and comes
// back: its connections stay open and nothing answers. Once it runs again
// it rejoins by itself; waitSynced waits for that.
bool freezeNode(int n, bool frozen, QString* error = nullptr);
// Waits until node n is Synced and the cluster counts `size` nodes there.
bool waitSynced(int n, int size, int timeoutMs, QString* error = nullptr);
// Whether node n's server process runs.
bool nodeRunning(int n);
// Starts every node that is down: a test that killed one leaves the cluster
// whole for the next, even when it failed half-way.
bool restoreAllNodes(QString* error = nullptr);

// The node's wsrep status value (wsrep_local_state_comment, wsrep_ready,
// wsrep_cluster_size...), empty when the node does not answer.
QString nodeStatus(int n, const QString& variable);

} // namespace cluster

// A fresh workshop database on the cluster, made through the first running
// node; returns once every running node has the tables. Fixture helpers (the
// TestDatabase ones) run on that node with wsrep_sync_wait on, so that what
// they read includes every write committed on any node before.
class ClusterDatabase
{
public:
    explicit ClusterDatabase(const QString& name);

    bool ok() const { return m_db && m_db->ok() && m_error.isEmpty(); }
    QString error() const { return m_error.isEmpty() && m_db ? m_db->error() : m_error; }
    QString name() const { return m_name; }

    // The program's connection to this database on node n.
    data::ConnectionSettings settings(int n) const { return cluster::nodeSettings(n, m_name); }
    TestDatabase& fixture() { return *m_db; }
    // One value read on node n (after it caught up); invalid when it fails.
    QVariant scalarOn(int n, const QString& sql, const QVariantList& values = {}) const;
    // A fixture statement on node n (when the fixture's own node is down);
    // false, with a warning, when it fails.
    bool execOn(int n, const QString& sql, const QVariantList& values = {}) const;

private:
    QString m_name;
    QString m_error;
    std::unique_ptr<TestDatabase> m_db;
};

#define REQUIRE_CLUSTER_DB(cdb) QVERIFY2((cdb).ok(), qPrintable((cdb).error()))
