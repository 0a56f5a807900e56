#include "data/Statement.h"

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

} // namespace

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
    m_db.ensureOpen();
    m_query = QSqlQuery(m_db.handle());
    m_query.setForwardOnly(true);
    const QString sql = m_binds.empty() ? m_sql : withValues();
    if (!m_query.exec(sql))
        m_db.fail(m_query.lastError());
    return *this;
}

bool Statement::exists()
{
    exec();
    return m_query.next();
}

Transaction::Transaction(Database& db)
    : m_db(db)
{
    m_db.ensureOpen();
    QSqlDatabase h = m_db.handle();
    if (!h.transaction())
        m_db.fail(h.lastError());
    m_active = true;
}

Transaction::~Transaction()
{
    if (m_active) {
        QSqlDatabase h = m_db.handle();
        if (h.isOpen())
            h.rollback();
    }
}

void Transaction::commit()
{
    QSqlDatabase h = m_db.handle();
    if (!h.commit()) {
        const QSqlError e = h.lastError();
        h.rollback();
        m_active = false;
        m_db.fail(e);
    }
    m_active = false;
}

NamedLock::NamedLock(Database& db, const QString& name, int timeoutSeconds)
    : m_db(db)
    , m_name(name)
{
    Statement s(m_db, QStringLiteral("select get_lock(:name, :timeout)"));
    s.bind(QStringLiteral("name"), m_name).bind(QStringLiteral("timeout"), timeoutSeconds).exec();
    if (!s.next() || s.value(0).toInt() != 1)
        throw DbError(QStringLiteral("Não foi possível obter o bloqueio '%1' no servidor.").arg(m_name));
    m_held = true;
}

NamedLock::~NamedLock()
{
    if (!m_held || !m_db.isOpen())
        return;
    try {
        Statement s(m_db, QStringLiteral("select release_lock(:name)"));
        s.bind(QStringLiteral("name"), m_name).exec();
    } catch (const DbError&) {
        // A lost connection has released the lock with it.
    }
}

} // namespace data
