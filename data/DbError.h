#pragma once

#include <QString>
#include <stdexcept>

namespace data {

// The one error type of the data layer: carries the server's message (or the
// client library's) and whether the connection was lost on the way.
class DbError : public std::runtime_error
{
public:
    DbError(const QString& message, const QString& nativeCode = {}, bool connectionLost = false)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_nativeCode(nativeCode)
        , m_connectionLost(connectionLost)
    {
    }

    const QString& message() const { return m_message; }
    const QString& nativeCode() const { return m_nativeCode; }
    bool connectionLost() const { return m_connectionLost; }

private:
    QString m_message;
    QString m_nativeCode;
    bool m_connectionLost;
};

} // namespace data
