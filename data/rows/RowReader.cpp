#include "data/rows/RowReader.h"

#include "data/rows/Statement.h"

#include <QSqlRecord>

namespace data {

RowReader::RowReader(Statement& ranStatement)
    : m_st(ranStatement)
{
    const QSqlRecord rec = m_st.query().record();
    for (int i = 0; i < rec.count(); ++i)
        m_fields << rec.fieldName(i);
}

bool RowReader::read(Rows& out, int max)
{
    if (m_done)
        return false;
    QSqlQuery& q = m_st.query();
    const int n = static_cast<int>(m_fields.size());
    if (max <= 0 && q.size() > 0)
        out.reserve(out.size() + static_cast<size_t>(q.size()));
    for (int taken = 0; max <= 0 || taken < max; ++taken) {
        if (!q.next()) {
            m_done = true;
            // The driver may fetch rows as they are walked: a link that drops
            // then shows as the end of the rows with an error set.
            const QSqlError e = q.lastError();
            if (e.type() != QSqlError::NoError)
                m_st.database().fail(e.nativeErrorCode().isEmpty() ? cutAnswerError() : e);
            return false;
        }
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q.value(i);
        out.push_back(std::move(row));
    }
    return true;
}

void RowReader::readAll(Statement& ranStatement, QStringList& fields, Rows& rows)
{
    RowReader reader(ranStatement);
    rows.clear();
    reader.read(rows);
    fields = reader.fields();
}

} // namespace data
