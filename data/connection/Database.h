#pragma once

#include "data/connection/ConnectionSettings.h"
#include "data/connection/DbError.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <functional>
#include <utility>

namespace data {

struct Node;

// The terminal's one connection to the workshop database. Every statement of
// every screen runs on it. Opening it runs the before-connect step (which may
// abandon the attempt), the session set-up, then announces `connected`.
// How the link in use is protected, as measured when it opened.
struct LinkSecurity
{
    bool localSocket = false; // the local socket, no network crossed
    QString tlsVersion;       // "TLSv1.3"; empty: plain
    QString cipher;
    // The server's certificate was checked against the settings' `ca` by the
    // client library (its chain) and, with tls = verify, by the terminal
    // before the login (chain and host name).
    bool chainChecked = false;
    bool nameChecked = false;
};

class Database : public QObject
{
    Q_OBJECT
public:
    explicit Database(const QString& connectionName, QObject* parent = nullptr);
    ~Database() override;

    // Runs at the start of every connection attempt and may change the
    // settings (the host from sys.txt). Returning false abandons the attempt.
    void setBeforeConnect(std::function<bool(ConnectionSettings&)> step) { m_beforeConnect = std::move(step); }

    void setSettings(const ConnectionSettings& settings) { m_settings = settings; }
    const ConnectionSettings& settings() const { return m_settings; }

    bool isOpen() const;
    // Connects to the first usable node: the host (sys.txt's), then each of
    // the settings' `hosts` (see checkNode in the .cpp for "usable"). Returns
    // false when the before-connect step abandoned the attempt; throws
    // DbError when no node can be reached or used, or one refuses.
    // `announce` emits connected() afterwards; a silent reopen after a loss
    // (see runAgainAfterLoss) does not, since whoever was reading goes on.
    bool open(bool announce = true);
    // Connects when not connected; throws DbError when that fails or was
    // abandoned. Statements call this first, as a closed connection connects
    // on first use.
    void ensureOpen();
    void close();

    // Whether the node in use replicates as a Galera cluster node
    // (wsrep_on ON), measured at every open; false on a single server.
    bool isClusterNode() const { return m_clusterNode; }
    // The node in use, "host:port"; empty while not connected.
    QString nodeInUse() const { return m_nodeInUse; }
    // What the last open found at each node it tried, in order:
    // "host:port: why it was passed" and, last, "host:port: em uso".
    QStringList nodeAttempts() const { return m_nodeAttempts; }
    // How the link opened last is protected; empty while not connected.
    LinkSecurity linkSecurity() const { return m_link; }
    // The connect options of the client library for these settings: the
    // time-outs, then the TLS files (see the .cpp).
    static QString connectOptions(const ConnectionSettings& s, int readTimeout);
    // Keeps this connection to one node ("host:port", as nodeInUse gives
    // it), closing it when it is open on another; empty lets it choose
    // again. For a connection that stops another one's statement: a
    // connection id means something only on its own node.
    void setOnlyNode(const QString& node);

    QSqlDatabase handle() const;
    QString connectionName() const { return m_name; }

    // Turns a failed statement into a DbError; a lost connection is closed
    // first so that the next use opens it again with a fresh session set-up.
    // `mayHaveWritten`: the statement was not a plain read, so that a lost
    // connection leaves its session to be settled as one inside a
    // transaction does (see takeLostSession).
    [[noreturn]] void fail(const QSqlError& error, bool mayHaveWritten = false);

    // Called with a statement that failed. When the connection turned out
    // dead and running the statement again cannot repeat anything (a read
    // outside a transaction, or a statement the client could not even send:
    // 2006, "server has gone away", which is also what an idle connection
    // closed by the server's wait_timeout gives), opens the connection again
    // without a word and returns true: the caller runs it once more. Never
    // inside a transaction: what it wrote is gone with the session.
    bool runAgainAfterLoss(const QSqlError& error, bool plainRead);

    static bool isConnectionLostCode(const QString& nativeCode);

    // The server's clock minus the workstation's, as wall times, measured
    // once when the connection opened: the repair stamps come from the
    // server's clock, so times shown against them must too. 0 until a
    // connection has opened.
    qint64 serverClockOffsetMs() const { return m_serverClockOffsetMs; }
    // The workstation's clock used for that measure (the terminal's one
    // injectable clock; the system clock unless set).
    void setLocalClock(std::function<QDateTime()> clock) { m_localClock = std::move(clock); }
    // Pictures at a fixed moment (see workshop::fixClockFromEnvironment): for
    // every connection of the process opened afterwards, the server's clock is
    // taken to be the workstation's one clock (offset 0, so a stopped clock
    // stands for both) and the session is read only, so that nothing can be
    // written while time is not real. Off unless turned on; never turned off.
    static void setFixedMomentMode();
    static bool fixedMomentMode();
    // A connection used only for reads that must give up sooner (the
    // background refresh) sets its own read timeout, in seconds.
    void setReadTimeout(int seconds) { m_readTimeout = seconds; }
    int readTimeout() const { return m_readTimeout; }

    // Set by Transaction while one is open on this connection.
    void setInTransaction(bool on) { m_inTransaction = on; }
    bool inTransaction() const { return m_inTransaction; }

    // The server's id of the session open now (CONNECTION_ID()), read at
    // every open; 0 while not connected.
    qint64 connectionId() const { return m_connectionId; }
    // A session lost in the middle of a transaction (a statement of it or
    // its COMMIT had been sent when the link died): the server may still be
    // running it, and only it knows whether it will commit. Recorded when
    // the loss is found, until taken or cleared.
    struct LostSession
    {
        qint64 id = 0;
        QString node; // "host:port", as nodeInUse() gave it
        // On a cluster, the node's own client address as the members list
        // it (wsrep_incoming_addresses): how another node tells whether the
        // cluster has given that node up. Empty on a single server.
        QString clusterAddress;
        bool valid() const { return id > 0 && !node.isEmpty(); }
    };
    LostSession takeLostSession() { return std::exchange(m_lostSession, LostSession{}); }
    void clearLostSession() { m_lostSession = {}; }

    // Connect, read and write timeouts in seconds.
    static constexpr int ConnectTimeout = 3;
    static constexpr int ReadTimeout = 30;
    // With other nodes to go to, a node that stops answering in the middle
    // of a statement is given up sooner: this plus the connect time-out keeps
    // the move to the next node within 15 s.
    static constexpr int FailoverReadTimeout = 10;
    // How long, after a write's answer was lost and its node went silent,
    // the other nodes are watched for the cluster to give that node up
    // (Galera's default: suspected after 5 s of silence).
    static constexpr int GivenUpWaitMs = 10000;
    static constexpr int WriteTimeout = 30;
    // How many of the nodes tried an error names (then "e mais N").
    static constexpr int MaxNodesNamed = 5;
    // The read time-out of the connection that makes sure a session lost in
    // the middle of a write is over (see OneWinner), and how long it waits
    // for that session to leave the server's list.
    static constexpr int SettleReadTimeout = 5;
    static constexpr int SettleWaitMs = 5000;
    // How long a statement waits for a row another session holds before it
    // gives up (innodb_lock_wait_timeout of the session): well under the
    // read time-out, so a held row is told apart from a dead server.
    static constexpr int LockWaitTimeout = 5;
    // The session's wait_timeout: the server ends a session that sent
    // nothing for this long, which bounds how long a terminal that dropped
    // off the network in the middle of an action keeps its row locks. The
    // next statement of an idle terminal then finds the connection closed
    // and opens it again without a word (runAgainAfterLoss).
    static constexpr int IdleTimeout = 180;

    // The statement that sets every new session up as above (sql_mode, lock
    // wait, idle limit); other clients that must see what the terminal sees
    // (the benchmarks' command-line runs) start with it too.
    static QString sessionSetupSql();

signals:
    void connected();      // after every successful open and session set-up
    void connectionLost(); // a statement found the server gone

private:
    // The steps of open(): the first node of the list that can be used
    // (throws DbError when none), one node's login and checks (throws when
    // it cannot be used), and the session's start on the node in use.
    void openFirstUsableNode(QSqlDatabase& db, const QList<Node>& nodes, const ConnectionSettings& s, int readTimeout);
    void openNode(QSqlDatabase& db, const Node& node, const ConnectionSettings& s, int readTimeout);
    void startSession(QSqlDatabase& db);
    void measureServerClock(QSqlDatabase& db);
    // Before the client library connects to a node: what the settings'
    // TLS mode demands of it; throws DbError when it falls short.
    void checkTlsBeforeLogin(const QString& host, int port, const ConnectionSettings& s);
    // Once connected: how the link is protected, refused (DbError) when
    // the mode demands TLS and the link is plain.
    void checkTlsAfterLogin(QSqlDatabase& db, const QString& node, const ConnectionSettings& s);

    QString m_name;
    ConnectionSettings m_settings;
    std::function<bool(ConnectionSettings&)> m_beforeConnect;
    bool m_opening = false;
    qint64 m_serverClockOffsetMs = 0;
    std::function<QDateTime()> m_localClock;
    int m_readTimeout = ReadTimeout;
    bool m_inTransaction = false;
    bool m_clusterNode = false;
    QString m_nodeInUse;
    QStringList m_nodeAttempts;
    QString m_onlyNode;
    LinkSecurity m_link;
    qint64 m_connectionId = 0;
    LostSession m_lostSession;
    QString m_clusterAddress;
};

} // namespace data
