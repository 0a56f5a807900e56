/*
 * Creates a named workshop database through an admin connection of its own, runs fixture queries
 * on that connection, and drops the database when the object is destroyed. A server that cannot be
 * reached or a schema that cannot be built leaves ok() false with a reason in error(). A failing
 * fixture statement fails the running test, but the call still returns.
 */
#include "TestDatabase.h"

#include "db/SchemaLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {
// Raised by each constructor, so two objects with the same database name still get distinct Qt
// connection names.
int g_counter = 0;
}

data::ConnectionSettings TestDatabase::serverSettings()
{
    data::ConnectionSettings s = data::ConnectionSettings::fromEnvironment();
    // Everything else comes from the environment; only the host is replaced, with loopback as its
    // default.
    s.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    return s;
}

data::ConnectionSettings TestDatabase::tlsServerSettings()
{
    data::ConnectionSettings s;
    s.host = qEnvironmentVariable("VANTOREL_TLS_HOST", QStringLiteral("127.0.0.1"));
    // qEnvironmentVariableIntValue gives 0 for an unset or non-numeric value.
    s.port = qEnvironmentVariableIntValue("VANTOREL_TLS_PORT");
    s.user = qEnvironmentVariable("VANTOREL_TLS_USER", QStringLiteral("root"));
    s.password = qEnvironmentVariable("VANTOREL_TLS_PASSWORD");
    s.ca = QDir(tlsCertsDir()).filePath(QStringLiteral("ca.pem"));
    return s;
}

QString TestDatabase::tlsCertsDir()
{
    return qEnvironmentVariable("VANTOREL_TLS_CERTS");
}

TestDatabase::TestDatabase(const QString& name)
    : m_name(name)
    , m_conn(QStringLiteral("testadmin_%1_%2").arg(name).arg(++g_counter))
{
    // Without these nothing is opened, so the destructor drops nothing.
    if (!qEnvironmentVariableIsSet("VANTOREL_DB_PORT") || !qEnvironmentVariableIsSet("VANTOREL_DB_PASSWORD")) {
        m_error = QStringLiteral("no test database server: VANTOREL_DB_PORT / VANTOREL_DB_PASSWORD are not set "
                                 "(run the tests through ./run-tests)");
        return;
    }
    create(serverSettings());
}

TestDatabase::TestDatabase(const QString& name, const data::ConnectionSettings& server)
    : m_name(name)
    , m_conn(QStringLiteral("testadmin_%1_%2").arg(name).arg(++g_counter))
{
    create(server);
}

void TestDatabase::create(const data::ConnectionSettings& s)
{
    m_server = s;
    // No database name is set on this connection, so it can create and drop the test database.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_conn);
    m_db.setHostName(s.host);
    m_db.setPort(s.port);
    m_db.setUserName(s.user);
    m_db.setPassword(s.password);
    // A server that takes encrypted links only is reached with its authority.
    m_db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5")
                           + (s.ca.isEmpty() ? QString() : QStringLiteral(";SSL_CA=") + s.ca));
    if (!m_db.open()) {
        m_error = QStringLiteral("cannot reach the test server: ") + m_db.lastError().text();
        return;
    }
    // m_ok stays false on failure, but the connection is open, so the destructor still drops
    // whatever was made.
    if (!createWorkshopDatabase(m_db, m_name, &m_error))
        return;
    m_ok = true;
}

TestDatabase::~TestDatabase()
{
    if (m_db.isOpen()) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
        m_db.close();
    }
    // The handle is released first, because Qt's removeDatabase expects no QSqlDatabase to still
    // refer to the connection.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_conn);
}

data::ConnectionSettings TestDatabase::settings() const
{
    data::ConnectionSettings s = m_server;
    // Same server and login as the admin connection, pointed at the test database.
    s.database = m_name;
    return s;
}

static QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    bool ok;
    // Without values the statement runs as it is; otherwise its ? placeholders are bound in order.
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        const QByteArray message = "fixture statement failed: " + q.lastError().text().toUtf8() + '\n' + sql.toUtf8();
        // qFail records the failure but does not leave the test function, so the caller still gets
        // the failed query.
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    }
    return q;
}

void TestDatabase::exec(const QString& sql, const QVariantList& values)
{
    run(m_db, sql, values);
}

QVariant TestDatabase::scalar(const QString& sql, const QVariantList& values)
{
    QSqlQuery q = run(m_db, sql, values);
    // An invalid QVariant when the query gives no row.
    return q.next() ? q.value(0) : QVariant();
}

QList<QVariantList> TestDatabase::rows(const QString& sql, const QVariantList& values)
{
    QSqlQuery q = run(m_db, sql, values);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << q.value(i);
        out << r;
    }
    return out;
}

qint64 TestDatabase::count(const QString& table, const QString& where, const QVariantList& values)
{
    // Table and condition are spliced into the text and only the values are bound: count(t,
    // "numped = ?", {5}) runs "select count(*) from t where numped = ?" with 5. A failed query
    // gives 0.
    return scalar(QStringLiteral("select count(*) from %1 where %2").arg(table, where), values).toLongLong();
}

void TestDatabase::writeSysTxtBesideExecutable(const QString& host)
{
    // The test programs share one folder and ctest runs several at once: the
    // file is replaced whole, never seen truncated or half written.
    QSaveFile f(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sys.txt")));
    // A failed open, write or commit each fails the test; until the commit, the old sys.txt stays
    // in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(host.toUtf8() + "\n") < 0 || !f.commit())
        QTest::qFail("could not write sys.txt beside the test program", __FILE__, __LINE__);
}
