#pragma once

#include "data/connection/ConnectionSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// A fresh workshop database on the test server, made from db/schema.sql.
// The server comes from VANTOREL_DB_HOST/PORT/USER/PASSWORD (set by the test
// command from the private server it started). A missing server fails the
// test: database tests never skip.
class TestDatabase
{
public:
    // Drops and creates the database `name` (letters, digits, _).
    explicit TestDatabase(const QString& name);
    // The same on another server (a node of the test cluster).
    TestDatabase(const QString& name, const data::ConnectionSettings& server);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    // Settings for the program's own connection to this database.
    data::ConnectionSettings settings() const;
    QString name() const { return m_name; }

    // Fixture helpers on a separate connection of the test's own.
    void exec(const QString& sql, const QVariantList& values = {});
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    QList<QVariantList> rows(const QString& sql, const QVariantList& values = {});
    qint64 count(const QString& table, const QString& where = QStringLiteral("1=1"),
                 const QVariantList& values = {});
    QSqlDatabase& admin() { return m_db; }

    // Writes sys.txt with the server's host beside the running test program.
    static void writeSysTxtBesideExecutable(const QString& host = QStringLiteral("127.0.0.1"));

    static data::ConnectionSettings serverSettings();
    // The test server that takes encrypted links only (VANTOREL_TLS_*, set
    // by the test command), with its authority as `ca`; the port is 0 when
    // there is none. Its certificates lie in tlsCertsDir() (see
    // db_make_certs in scripts/db-common.sh).
    static data::ConnectionSettings tlsServerSettings();
    static QString tlsCertsDir();

private:
    void create(const data::ConnectionSettings& server);

    data::ConnectionSettings m_server;
    QString m_name;
    QString m_conn;
    QSqlDatabase m_db;
    bool m_ok = false;
    QString m_error;
};

// Fails the current test unless the fixture database could be made.
#define REQUIRE_DB(tdb) QVERIFY2((tdb).ok(), qPrintable((tdb).error()))
