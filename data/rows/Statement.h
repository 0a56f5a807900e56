#pragma once

#include "data/connection/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <vector>

namespace data {

// One statement on the terminal's connection, its values given by bind().
// How they travel: exec() writes each bound value into the statement text as
// a literal escaped by the client library (the driver's formatValue, that is
// mysql_real_escape_string for the connection's character set), as the MySQL
// connectors do by default; there is no server-side prepare. That is safe
// only while two conditions hold, and the connection keeps both: the session
// clears NO_BACKSLASH_ESCAPES (Database's session set-up), and the connection
// speaks utf8mb4. tests/db/tst_statement.cpp holds them (hostile texts round
// trip, a server whose default sql_mode has NO_BACKSLASH_ESCAPES, the
// connection's character set). No text from a person, a row or a setting is
// ever pasted into a statement by hand. Errors throw DbError.
class Statement
{
public:
    Statement(Database& db, const QString& sql);

    Statement& bind(const QString& name, const QVariant& value);

    // Runs it; SELECTs can then be walked with next().
    Statement& exec();

    bool next() { return m_query.next(); }
    QVariant value(int column) const { return m_query.value(column); }
    QVariant value(const QString& column) const { return m_query.value(column); }
    int numRowsAffected() const { return m_query.numRowsAffected(); }
    QVariant lastInsertId() const { return m_query.lastInsertId(); }
    QSqlQuery& query() { return m_query; }
    Database& database() const { return m_db; }

    // Convenience: runs it and tells whether it returned at least one row.
    bool exists();

    // "(:prefix0, :prefix1, ...)" for an IN list of `count` values that
    // bindList() then binds one by one: the keys travel as values, never as
    // text spliced into the statement.
    static QString listPlaceholders(const QString& prefix, qsizetype count);
    Statement& bindList(const QString& prefix, const QVariantList& values);

    // The statement with its values in, as sent to the server.
    QString withValues() const;

private:
    Database& m_db;
    QString m_sql;
    QSqlQuery m_query;
    std::vector<std::pair<QString, QVariant>> m_binds;
};

// What a read whose answer was cut part way through fails with: a lost
// connection (the client library's 2013), never an empty result.
QSqlError cutAnswerError();

// A bound text as one side of a comparison with a column, whatever the
// column's character set: "CONVERT(:name USING utf8mb4) COLLATE
// utf8mb4_general_ci". Compared as it stands, a text with a character the
// column's set lacks (Ő, Ł, an emoji against a latin1 office table) is an
// SQL error ("Illegal mix of collations"); with the explicit collation the
// column is read as utf8mb4 instead, and such a text simply matches nothing.
QString comparableText(const QString& placeholder);

// One action's writes, all or nothing. Rolls back on destruction unless
// committed. No message box may be shown while one is open.
class Transaction
{
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& m_db;
    bool m_active = false;
};

} // namespace data
