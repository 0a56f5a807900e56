#pragma once

#include <QStringList>
#include <QVariant>
#include <QVector>
#include <vector>

namespace data {

class Statement;

// Rows as read, one vector of values per row.
using Rows = std::vector<QVector<QVariant>>;

// Walks the rows of a statement that ran, whole or a chunk at a time. Every
// read of rows goes through it, so that all of them make the same check: an
// answer that ends in an error was cut, and is a lost connection (the
// connection is closed as any failed statement closes it), never a shorter
// result.
class RowReader
{
public:
    explicit RowReader(Statement& ranStatement);

    const QStringList& fields() const { return m_fields; }

    // Appends up to `max` rows to `out` (every row left when max <= 0).
    // False once the last row has been read. Throws DbError.
    bool read(Rows& out, int max = 0);

    // Every row of a statement that ran.
    static void readAll(Statement& ranStatement, QStringList& fields, Rows& rows);

private:
    Statement& m_st;
    QStringList m_fields;
    bool m_done = false;
};

} // namespace data
