#include "data/Statement.h"

#include <QSqlError>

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

Statement& Statement::exec()
{
    m_db.ensureOpen();
    m_query = QSqlQuery(m_db.handle());
    m_query.setForwardOnly(true);
    bool ok = false;
    if (m_binds.empty()) {
        ok = m_query.exec(m_sql);
    } else {
        if (!m_query.prepare(m_sql))
            m_db.fail(m_query.lastError());
        for (const auto& [name, value] : m_binds)
            m_query.bindValue(name, value);
        ok = m_query.exec();
    }
    if (!ok)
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
    QSqlQuery q(m_db.handle());
    q.prepare(QStringLiteral("select release_lock(?)"));
    q.addBindValue(m_name);
    q.exec();
}

} // namespace data
