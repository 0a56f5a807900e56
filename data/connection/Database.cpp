#include "data/connection/Database.h"

#include "data/AppLog.h"
#include "data/connection/NodeList.h"
#include "data/rows/Statement.h"
#include "data/connection/TlsProbe.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <atomic>
#include <optional>

namespace data {

// Session settings after every open: no ONLY_FULL_GROUP_BY, so that the
// board's and the history's GROUP BY over ungrouped columns runs on MySQL 8
// as on MariaDB; strict about bad values; no NO_BACKSLASH_ESCAPES, so that
// the client library's escaping of bound values (backslash before a quote)
// holds and backslash stays the LIKE escape. Then a lock wait shorter than
// the read time-out, and an idle limit that frees the locks of a terminal
// gone from the network (see Database.h).
QString Database::sessionSetupSql()
{
    return QStringLiteral("SET SESSION sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION',"
                          " SESSION innodb_lock_wait_timeout = %1,"
                          " SESSION wait_timeout = %2")
        .arg(Database::LockWaitTimeout)
        .arg(Database::IdleTimeout);
}

namespace {
std::atomic<bool> g_fixedMoment{false};

// The time-outs alone, no TLS option: the client library then never asks
// for TLS.
QString timeoutOptions(int readTimeout)
{
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%3")
        .arg(Database::ConnectTimeout)
        .arg(readTimeout)
        .arg(Database::WriteTimeout);
}
} // namespace

void Database::setFixedMomentMode()
{
    g_fixedMoment.store(true);
}

bool Database::fixedMomentMode()
{
    return g_fixedMoment.load();
}

Database::Database(const QString& connectionName, QObject* parent)
    : QObject(parent)
    , m_name(connectionName)
    , m_settings(ConnectionSettings::fromEnvironment())
{
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
}

Database::~Database()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Database::isOpen() const
{
    return handle().isOpen();
}

bool Database::isConnectionLostCode(const QString& nativeCode)
{
    // 2026: a TLS error on a link that was up (the server died under an
    // encrypted link: "unexpected eof while reading"), the encrypted
    // link's 2013.
    static const QStringList lost = {QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2055"),
                                     QStringLiteral("1927"), QStringLiteral("4031"), QStringLiteral("2002"),
                                     QStringLiteral("2003"), QStringLiteral("2026")};
    return lost.contains(nativeCode.trimmed());
}

namespace {

// One node's answer to "may the terminal work here?".
struct NodeCheck
{
    bool usable = false;
    bool cluster = false; // wsrep_on ON
    QString why;          // when not usable
    QString address;      // a cluster node's own client address, as its members list it
};

// The name/value rows of a SHOW statement, names in lower case.
QHash<QString, QString> namedValues(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw DbError(q.lastError().text(), q.lastError().nativeErrorCode(),
                      Database::isConnectionLostCode(q.lastError().nativeErrorCode()));
    QHash<QString, QString> out;
    while (q.next())
        out.insert(q.value(0).toString().toLower(), q.value(1).toString().trimmed());
    // Rows that end in an error were cut: the link went.
    if (q.lastError().type() != QSqlError::NoError)
        throw DbError(q.lastError().text(), q.lastError().nativeErrorCode(), true);
    return out;
}

bool isOn(const QString& value)
{
    return value.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
}

// The members' client addresses are listed in the order of their index in
// the cluster's view: this node's own is the one at its index. Empty when
// the node does not say.
QString ownClusterAddress(const QHash<QString, QString>& status)
{
    bool ok = false;
    const int index = status.value(QStringLiteral("wsrep_local_index")).toInt(&ok);
    const QStringList members = status.value(QStringLiteral("wsrep_incoming_addresses")).split(QLatin1Char(','));
    if (!ok || index < 0 || index >= members.size())
        return {};
    return members.at(index).trimmed();
}

// A node is used only when its writes reach the whole cluster and it sees
// all of the cluster's: wsrep_on ON, ready and Synced. A server without
// Galera (wsrep_on OFF, no provider: a single server, or MySQL with no such
// variables) is used as it is. One that has the provider loaded but
// replication switched off would keep its writes to itself: skipped.
NodeCheck checkNode(QSqlDatabase& db)
{
    NodeCheck out;
    const QHash<QString, QString> vars =
        namedValues(db, QStringLiteral("SHOW VARIABLES WHERE Variable_name IN ('wsrep_on', 'wsrep_provider')"));
    out.cluster = isOn(vars.value(QStringLiteral("wsrep_on")));
    if (!out.cluster) {
        const QString provider = vars.value(QStringLiteral("wsrep_provider"));
        const bool providerLoaded = !provider.isEmpty() && provider.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0;
        out.usable = !providerLoaded;
        if (!out.usable)
            out.why = QStringLiteral("replicação desligada neste nó (wsrep_on OFF)");
        return out;
    }
    const QHash<QString, QString> status = namedValues(
        db, QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_ready', 'wsrep_local_state_comment', "
                           "'wsrep_local_index', 'wsrep_incoming_addresses')"));
    out.address = ownClusterAddress(status);
    const QString ready = status.value(QStringLiteral("wsrep_ready"));
    const QString state = status.value(QStringLiteral("wsrep_local_state_comment"));
    out.usable = isOn(ready) && state.compare(QLatin1String("Synced"), Qt::CaseInsensitive) == 0;
    if (!out.usable)
        out.why = QStringLiteral("nó do cluster não está pronto (wsrep_ready %1, estado %2)")
                      .arg(ready.isEmpty() ? QStringLiteral("?") : ready, state.isEmpty() ? QStringLiteral("?") : state);
    return out;
}

} // namespace

bool Database::open(bool announce)
{
    if (m_opening)
        return false;
    m_opening = true;
    struct Reset { bool& flag; ~Reset() { flag = false; } } reset{m_opening};

    QSqlDatabase db = handle();
    if (db.isOpen())
        db.close();

    ConnectionSettings s = m_settings;
    if (m_beforeConnect && !m_beforeConnect(s))
        return false;
    m_settings = s;
    m_clusterNode = false;
    m_clusterAddress.clear();
    m_nodeInUse.clear();
    m_nodeAttempts.clear();

    QList<Node> nodes = m_onlyNode.isEmpty() ? candidateNodes(s) : parseNodeList(m_onlyNode, s.port);
    if (nodes.isEmpty())
        nodes << Node{s.host, s.port};

    db.setDatabaseName(s.database);
    db.setUserName(s.user);
    db.setPassword(s.password);
    // Never MYSQL_OPT_RECONNECT: a silent reconnect inside a transaction
    // would let a commit "succeed" with nothing saved.
    const int readTimeout = nodes.size() > 1 ? qMin(m_readTimeout, FailoverReadTimeout) : m_readTimeout;
    db.setConnectOptions(connectOptions(s, readTimeout));
    m_link = LinkSecurity{};

    openFirstUsableNode(db, nodes, s, readTimeout);
    startSession(db);
    applog::connection(applog::Link::Up, m_name, nodes.size() > 1 ? m_nodeInUse : QString());
    if (announce)
        emit connected();
    return true;
}

void Database::openFirstUsableNode(QSqlDatabase& db, const QList<Node>& nodes, const ConnectionSettings& s,
                                   int readTimeout)
{
    // Each node in turn, sys.txt's host first, until one can be used. With
    // one node, its own error is thrown as it always was.
    std::optional<DbError> firstFailure;
    std::optional<DbError> refusal; // a node that answered and refused (a login, a grant)
    for (const Node& node : nodes) {
        try {
            openNode(db, node, s, readTimeout);
            break;
        } catch (const DbError& e) {
            db.close();
            m_link = LinkSecurity{};
            m_nodeAttempts << node.text() + QStringLiteral(": ") + e.message();
            if (!firstFailure)
                firstFailure = e;
            if (!e.connectionLost() && !refusal)
                refusal = e;
        }
    }
    if (!m_nodeInUse.isEmpty())
        return;
    if (nodes.size() == 1) {
        applog::connection(applog::Link::Down, m_name, firstFailure->message());
        throw *firstFailure;
    }
    // A long list is named by its first nodes only: a box and a log line a
    // person can still read.
    const QStringList named = firstOf(m_nodeAttempts, MaxNodesNamed);
    applog::connection(applog::Link::Down, m_name, named.join(QStringLiteral("; ")));
    const DbError& e = refusal ? *refusal : *firstFailure;
    throw DbError(QStringLiteral("Nenhum servidor do banco de dados pôde ser usado.\n") + named.join(QLatin1Char('\n')),
                  e.nativeCode(), e.connectionLost(), e.serverText());
}

void Database::openNode(QSqlDatabase& db, const Node& node, const ConnectionSettings& s, int readTimeout)
{
    db.setHostName(node.host);
    db.setPort(node.port);
    checkTlsBeforeLogin(node.host, node.port, s);
    bool opened = db.open();
    if (!opened && s.tls == TlsMode::Preferred && s.ca.isEmpty() && s.cert.isEmpty()
        && db.lastError().nativeErrorCode().trimmed() == QLatin1String("2026")) {
        // The server offered TLS but no handshake could be agreed on (an
        // old server's protocol versions, say). Preferred means TLS when it
        // can be had: go on in plain, as before TLS was asked for; --check
        // says so.
        db.close();
        db.setConnectOptions(timeoutOptions(readTimeout));
        opened = db.open();
        db.setConnectOptions(connectOptions(s, readTimeout));
    }
    if (!opened) {
        const QSqlError e = db.lastError();
        db.close();
        throw DbError(e.text(), e.nativeErrorCode(), true);
    }
    checkTlsAfterLogin(db, node.text(), s);
    QSqlQuery setup(db);
    if (!setup.exec(sessionSetupSql())) {
        const QSqlError e = setup.lastError();
        db.close();
        throw DbError(e.text(), e.nativeErrorCode(), isConnectionLostCode(e.nativeErrorCode()));
    }
    const NodeCheck check = checkNode(db);
    if (!check.usable) {
        db.close();
        throw DbError(node.text() + QStringLiteral(": ") + check.why, QString(), true);
    }
    m_clusterNode = check.cluster;
    m_clusterAddress = check.address;
    m_nodeInUse = node.text();
    m_nodeAttempts << node.text() + QStringLiteral(": em uso");
}

void Database::startSession(QSqlDatabase& db)
{
    QSqlQuery setup(db);
    m_inTransaction = false;
    m_connectionId = 0;
    if (!fixedMomentMode()) {
        measureServerClock(db);
        return;
    }
    // The server refuses every write of this session from here on.
    if (!setup.exec(QStringLiteral("SET SESSION TRANSACTION READ ONLY"))) {
        const QSqlError e = setup.lastError();
        db.close();
        throw DbError(e.text(), e.nativeErrorCode(), isConnectionLostCode(e.nativeErrorCode()));
    }
    QSqlQuery id(db);
    if (!id.exec(QStringLiteral("select connection_id()")) || !id.next()) {
        const QSqlError e = id.lastError().type() == QSqlError::NoError ? cutAnswerError() : id.lastError();
        db.close();
        throw DbError(e.text(), e.nativeErrorCode(), isConnectionLostCode(e.nativeErrorCode()));
    }
    m_connectionId = id.value(0).toLongLong();
    m_serverClockOffsetMs = 0;
}

QString Database::connectOptions(const ConnectionSettings& s, int readTimeout)
{
    const QString options = timeoutOptions(readTimeout);
    // Any TLS option makes the client library ask for TLS whenever the
    // server offers it (and go on in plain when it does not: see
    // checkTlsBeforeLogin). A `ca` also makes it check the server's
    // certificate chain. Without any file, a cipher list alone turns TLS on.
    QStringList tls;
    if (!s.ca.isEmpty())
        tls << QStringLiteral("SSL_CA=") + s.ca;
    if (!s.cert.isEmpty())
        tls << QStringLiteral("SSL_CERT=") + s.cert;
    if (!s.key.isEmpty())
        tls << QStringLiteral("SSL_KEY=") + s.key;
    if (tls.isEmpty())
        tls << QStringLiteral("SSL_CIPHER=HIGH:!aNULL");
    return options + QLatin1Char(';') + tls.join(QLatin1Char(';'));
}

void Database::checkTlsBeforeLogin(const QString& host, int port, const ConnectionSettings& s)
{
    if (s.tls == TlsMode::Preferred || isLocalSocketHost(host))
        return;
    const bool verify = s.tls == TlsMode::Verify;
    if (verify && s.ca.isEmpty())
        throw DbError(QStringLiteral("A configuração pede tls = verify, mas não diz qual é a autoridade certificadora "
                                     "do servidor (ca = arquivo PEM em [database]); a conexão não foi feita."));
    const TlsProbe probe = probeServerTls(host, port, s, verify, ConnectTimeout * 1000);
    if (!probe.reached) // down, refusing or not a server: as the library would find it
        throw DbError(probe.problem, QString(), true);
    if (!probe.offersTls)
        throw DbError(QStringLiteral("A conexão com o banco de dados foi recusada: %1, e a configuração exige "
                                     "criptografia (tls = %2). Nenhuma senha foi enviada.")
                          .arg(probe.problem, tlsModeName(s.tls)));
    if (verify && !probe.verified)
        throw DbError(QStringLiteral("A conexão com o banco de dados foi recusada: %1. Pode haver uma máquina no meio "
                                     "da conexão, ou o certificado do servidor mudou (tls = verify). Nenhuma senha "
                                     "foi enviada.")
                          .arg(probe.problem));
}

void Database::checkTlsAfterLogin(QSqlDatabase& db, const QString& node, const ConnectionSettings& s)
{
    LinkSecurity link;
    link.localSocket = isLocalSocketHost(db.hostName());
    const QHash<QString, QString> status =
        namedValues(db, QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN ('Ssl_version', 'Ssl_cipher')"));
    link.tlsVersion = status.value(QStringLiteral("ssl_version"));
    link.cipher = status.value(QStringLiteral("ssl_cipher"));
    if (!link.tlsVersion.isEmpty()) {
        link.chainChecked = !s.ca.isEmpty();
        link.nameChecked = s.tls == TlsMode::Verify && !link.localSocket;
    } else if (s.tls != TlsMode::Preferred && !link.localSocket) {
        // Offered before the login, plain after it: something in between
        // took the offer away. Nothing more is sent over it.
        db.close();
        throw DbError(QStringLiteral("A conexão com o banco de dados em %1 não está criptografada, e a configuração "
                                     "exige criptografia (tls = %2); a conexão foi encerrada.")
                          .arg(node, tlsModeName(s.tls)));
    }
    m_link = link;
}

bool Database::runAgainAfterLoss(const QSqlError& error, bool plainRead)
{
    const QString code = error.nativeErrorCode().trimmed();
    // 1047: the node left the cluster's primary component or is not ready;
    // a read goes to a node that is.
    const bool nodeNotReady = code == QLatin1String("1047") && plainRead;
    if (m_inTransaction || (!isConnectionLostCode(code) && !nodeNotReady))
        return false;
    // 2006: the client found the connection closed and sent nothing. Any
    // other loss of a write may have reached the server: never replayed.
    if (!plainRead && code != QLatin1String("2006"))
        return false;
    close();
    applog::connection(applog::Link::Down, m_name, error.databaseText().isEmpty() ? error.text() : error.databaseText());
    try {
        if (!open(false))
            return false;
    } catch (const DbError&) {
        emit connectionLost();
        throw;
    }
    return true;
}

void Database::measureServerClock(QSqlDatabase& db)
{
    // Both clocks as wall times (no zone rule applied); the server's reading
    // is taken to be from the middle of the round trip.
    const auto local = [this] {
        const QDateTime t = m_localClock ? m_localClock() : QDateTime::currentDateTime();
        return QDateTime(t.date(), t.time(), Qt::UTC);
    };
    QSqlQuery q(db);
    const QDateTime before = local();
    // The session's id comes with the same answer: a lost write's session
    // is stopped by it (see OneWinner).
    if (!q.exec(QStringLiteral("select cast(now(3) as char), connection_id()")) || !q.next()) {
        // Ran but brought no row: the answer was cut (see Statement).
        const QSqlError e = q.lastError().type() == QSqlError::NoError ? cutAnswerError() : q.lastError();
        db.close();
        throw DbError(e.text(), e.nativeErrorCode(), isConnectionLostCode(e.nativeErrorCode()));
    }
    const QDateTime after = local();
    m_connectionId = q.value(1).toLongLong();
    const QString text = q.value(0).toString();
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    QTime t = QTime::fromString(text.mid(11, 12), QStringLiteral("HH:mm:ss.zzz"));
    if (!t.isValid())
        t = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    const QDateTime server(d, t, Qt::UTC);
    if (!server.isValid())
        return; // an answer in another form: keep the workstation's clock
    m_serverClockOffsetMs = before.addMSecs(before.msecsTo(after) / 2).msecsTo(server);
}

void Database::setOnlyNode(const QString& node)
{
    m_onlyNode = node;
    if (!node.isEmpty() && isOpen() && m_nodeInUse != node)
        close();
}

void Database::ensureOpen()
{
    if (isOpen())
        return;
    if (!open())
        throw DbError(QStringLiteral("Conexão com o banco de dados não configurada."));
}

void Database::close()
{
    QSqlDatabase db = handle();
    if (db.isOpen())
        db.close();
}

void Database::fail(const QSqlError& error, bool mayHaveWritten)
{
    const QString code = error.nativeErrorCode();
    const bool lost = isConnectionLostCode(code);
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    if (lost) {
        // What the transaction sent may still be run by the server: the
        // session is remembered until someone makes sure it is over.
        if ((m_inTransaction || mayHaveWritten) && m_connectionId > 0)
            m_lostSession = {m_connectionId, m_nodeInUse, m_clusterNode ? m_clusterAddress : QString()};
        close();
        m_inTransaction = false;
        applog::connection(applog::Link::Down, m_name, text);
        emit connectionLost();
    }
    // 1792: a write in a read-only transaction. Only the frozen clock makes
    // the terminal's sessions read only; say so rather than the server's words.
    if (code == QLatin1String("1792") && fixedMomentMode())
        throw DbError(QStringLiteral("Nada foi gravado: o relógio deste terminal está parado pela variável de ambiente "
                                     "VANTOREL_FIXED_MOMENT, que serve só para as figuras do manual, e com ela o terminal "
                                     "não grava no banco de dados. Retire essa variável da estação e abra o terminal de "
                                     "novo."),
                      code, false, text);
    const DbError plain(text, code, lost);
    if (plain.recordInUse())
        throw DbError(recordInUseText() + QStringLiteral("\n\nDetalhe: ") + text, code, false, text);
    throw plain;
}

} // namespace data
