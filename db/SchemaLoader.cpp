/*
 * Drops and recreates the named database on the admin connection, switches to it, then runs the
 * schema file one statement at a time, stopping at the first failure.
 */
#include "db/SchemaLoader.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

bool createWorkshopDatabase(QSqlDatabase& admin, const QString& name, QString* error)
{
    QSqlQuery q(admin);
    // Stores the reason only when a pointer was given; always returns false.
    auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        return false;
    };
    if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name))
        || !q.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(name))
        || !q.exec(QStringLiteral("USE `%1`").arg(name)))
        return fail(q.lastError().text());
    QFile f(QStringLiteral(VANTOREL_SCHEMA_FILE));
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the schema file"));
    QString statement;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.trimmed().startsWith(QStringLiteral("--")))
            continue;
        statement += line + QLatin1Char('\n');
        // Lines are joined until one ends with ';', so a five-line CREATE TABLE runs as one
        // statement.
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            if (!q.exec(statement))
                return fail(QStringLiteral("schema: ") + q.lastError().text());
            statement.clear();
        }
    }
    return true;
}
