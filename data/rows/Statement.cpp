#include "data/rows/Statement.h"

#include "data/AppLog.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSqlDriver>

#include <cmath>
#include <QSqlError>
#include <QSqlField>

namespace data {

Statement::Statement(Database& db, const QString& sql)
    : m_db(db)
    , m_sql(sql)
{
}

Statement& Statement::bind(const QString& name, const QVariant& value)
{
    m_binds.emplace_back(name.startsWith(u':') ? name : QLatin1Char(':') + name, value);
    return *this;
}

namespace {

// A bound value counts as NULL as the driver's own binding would count it: an
// empty variant, or a null text, date or time.
bool isNullBinding(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QByteArray: return v.toByteArray().isNull();
    case QMetaType::QDate: return !v.toDate().isValid();
    case QMetaType::QTime: return !v.toTime().isValid();
    case QMetaType::QDateTime: return !v.toDateTime().isValid();
    default: return false;
    }
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// A SELECT that takes no lock and changes nothing: running it again on a new
// connection gives the same answer it would have given.
bool isPlainRead(const QString& sql)
{
    const QString t = sql.trimmed();
    if (!t.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
        return false;
    const QString lower = t.toLower();
    return !lower.contains(QLatin1String("for update")) && !lower.contains(QLatin1String("lock in share mode"))
        && !lower.contains(QLatin1String("get_lock")) && !lower.contains(QLatin1String("release_lock"))
        && !lower.contains(QLatin1String(" into "));
}

// A statement whose answer is a result set, even an empty one.
bool answersWithRows(const QString& sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n && (sql.at(i).isSpace() || sql.at(i) == u'('))
        ++i;
    qsizetype j = i;
    while (j < n && isNameChar(sql.at(j)))
        ++j;
    const QString word = sql.mid(i, j - i).toLower();
    if (word == QLatin1String("select")) {
        const QString lower = sql.toLower();
        return !lower.contains(QLatin1String("into @")) && !lower.contains(QLatin1String("into outfile"))
            && !lower.contains(QLatin1String("into dumpfile"));
    }
    return word == QLatin1String("show") || word == QLatin1String("with") || word == QLatin1String("values")
        || word == QLatin1String("explain") || word == QLatin1String("describe") || word == QLatin1String("desc");
}

} // namespace

// The driver reads the whole answer inside exec(). When the link drops part
// way through the rows, the client library closes the connection and forgets
// the result's columns, and the driver then reports a statement that ran and
// returned nothing at all. Any SELECT answers with a result set, even an
// empty one; so a read that "succeeded" without one was cut, and counts as a
// lost connection, never as an empty answer.
QSqlError cutAnswerError()
{
    return QSqlError(QStringLiteral("Conexão com o servidor perdida durante a resposta"),
                     QStringLiteral("Conexão com o servidor perdida durante a resposta"),
                     QSqlError::ConnectionError, QStringLiteral("2013"));
}

QString Statement::withValues() const
{
    // The values travel as literals escaped by the client library for the
    // connection's character set (what the MySQL connectors do by default):
    // one round trip per statement instead of prepare, reset and execute.
    // Placeholders inside quoted text are left alone.
    QSqlDriver* driver = m_db.handle().driver();
    // Values by name, found once each: a statement may carry thousands (the
    // board's order numbers). A name bound twice keeps its last value.
    QHash<QString, const QVariant*> byName;
    byName.reserve(static_cast<qsizetype>(m_binds.size()));
    for (const auto& [bound, v] : m_binds)
        byName.insert(bound.toLower(), &v);
    QString out;
    out.reserve(m_sql.size() + 64);
    QChar quote;
    const qsizetype n = m_sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = m_sql.at(i);
        if (!quote.isNull()) {
            out += c;
            if (c == u'\\' && quote != u'`' && i + 1 < n) {
                out += m_sql.at(++i);
            } else if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
            out += c;
            continue;
        }
        if (c == u':' && i + 1 < n && isNameChar(m_sql.at(i + 1)) && (i == 0 || m_sql.at(i - 1) != u':')) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(m_sql.at(j)))
                ++j;
            const QString name = m_sql.mid(i, j - i);
            const QVariant* value = byName.value(name.toLower(), nullptr);
            if (!value)
                throw DbError(QStringLiteral("Parâmetro %1 sem valor").arg(name));
            if (isNullBinding(*value)) {
                out += QStringLiteral("NULL");
            } else if (value->typeId() == QMetaType::Double || value->typeId() == QMetaType::Float) {
                const double d = value->toDouble();
                if (!std::isfinite(d))
                    throw DbError(QStringLiteral("Valor numérico inválido para %1").arg(name));
                out += QString::number(d, 'g', QLocale::FloatingPointShortest);
            } else {
                QSqlField field(QString(), value->metaType());
                field.setValue(*value);
                out += driver->formatValue(field);
            }
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

Statement& Statement::exec()
{
    for (int attempt = 0;; ++attempt) {
        m_db.ensureOpen();
        m_query = QSqlQuery(m_db.handle());
        m_query.setForwardOnly(true);
        // Escaped afresh on each attempt: the escaping belongs to the
        // connection it is sent on.
        const QString sql = m_binds.empty() ? m_sql : withValues();
        QSqlError e;
        if (m_query.exec(sql)) {
            if (m_query.isSelect() || !answersWithRows(m_sql))
                return *this;
            e = cutAnswerError();
            m_query = QSqlQuery(m_db.handle());
        } else {
            e = m_query.lastError();
        }
        const bool plainRead = isPlainRead(m_sql);
        if (attempt > 0 || !m_db.runAgainAfterLoss(e, plainRead))
            m_db.fail(e, !plainRead);
    }
}

bool Statement::exists()
{
    exec();
    return m_query.next();
}

QString comparableText(const QString& placeholder)
{
    return QStringLiteral("CONVERT(%1 USING utf8mb4) COLLATE utf8mb4_general_ci").arg(placeholder);
}

QString Statement::listPlaceholders(const QString& prefix, qsizetype count)
{
    QString out = QStringLiteral("(");
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            out += QStringLiteral(", ");
        out += QLatin1Char(':') + prefix + QString::number(i);
    }
    return out + QLatin1Char(')');
}

Statement& Statement::bindList(const QString& prefix, const QVariantList& values)
{
    for (qsizetype i = 0; i < values.size(); ++i)
        bind(prefix + QString::number(i), values.at(i));
    return *this;
}

Transaction::Transaction(Database& db)
    : m_db(db)
{
    // Nothing of the action has been sent before its transaction begins: a
    // connection found dead here is opened again and the begin sent once
    // more.
    for (int attempt = 0;; ++attempt) {
        m_db.ensureOpen();
        QSqlDatabase h = m_db.handle();
        if (h.transaction())
            break;
        const QSqlError e = h.lastError();
        if (attempt > 0 || !m_db.runAgainAfterLoss(e, true))
            m_db.fail(e);
    }
    m_active = true;
    m_db.setInTransaction(true);
}

namespace {

// A rollback the server did not confirm leaves the transaction, and every
// row it claimed, possibly open on the connection: the connection is closed
// instead, which ends the session and its transaction at the server.
void rollbackOrClose(Database& db)
{
    QSqlDatabase h = db.handle();
    if (!h.isOpen() || h.rollback())
        return;
    applog::note(QStringLiteral("%1: a transação não pôde ser desfeita (%2); a conexão é fechada")
                     .arg(db.connectionName(), h.lastError().text()));
    db.close();
}

} // namespace

Transaction::~Transaction()
{
    if (m_active) {
        rollbackOrClose(m_db);
        m_db.setInTransaction(false);
    }
}

void Transaction::commit()
{
    QSqlDatabase h = m_db.handle();
    m_active = false;
    if (!h.commit()) {
        const QSqlError e = h.lastError();
        // A lost COMMIT may have reached the server: the connection still
        // counts as inside the transaction when fail() records the session.
        if (!Database::isConnectionLostCode(e.nativeErrorCode())) {
            rollbackOrClose(m_db);
            m_db.setInTransaction(false);
        }
        m_db.fail(e);
    }
    m_db.setInTransaction(false);
}

} // namespace data
