#pragma once

#include "data/rows/Statement.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <memory>

namespace data {

// The rows of a read, one at a time, as the server sends them: a statement
// whose answer is too big to hold (a year of the system log) is walked
// without the client library keeping the whole answer, as the driver does
// for every other statement. Values come as the server's text: numbers,
// dates and times as the text protocol writes them.
//
// The client library's row-by-row functions are looked up among the loaded
// objects (the SQL driver loads that library privately); where they cannot
// be found, the statement runs through the driver as any other and its rows
// are walked the same way, held whole.
//
// While a stream is open nothing else may run on its connection; its rows
// are read (or thrown away) when it is destroyed. A read whose answer is
// cut is a lost connection (DbError), never a shorter answer. A connection
// found dead before any row came is opened again and the read sent once
// more, as Statement does for a plain read.
class RowStream
{
public:
    // Runs `st` (its values bound). Throws DbError.
    explicit RowStream(Statement& st, bool allowRowByRow = true);
    ~RowStream();
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // The next row; false after the last. Throws DbError.
    bool next();

    bool isNull(int column) const;
    // The value as the server wrote it; empty for NULL.
    QByteArrayView bytes(int column) const;
    // A whole number (0 for NULL or for anything that is not one).
    qint64 integer(int column) const;
    QString text(int column) const;

    // Whether the rows come one by one (the client library's own reading)
    // rather than held whole by the driver.
    bool rowByRow() const;

    // Whether this build and its client library can read row by row.
    static bool rowByRowAvailable();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace data
