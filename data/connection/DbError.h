#pragma once

#include <QString>
#include <stdexcept>

namespace data {

// The one error type of the data layer: carries the message shown to the
// person (the server's message, or the terminal's own Portuguese text with
// the server's message as detail), the server's native code and whether the
// connection was lost on the way.
class DbError : public std::runtime_error
{
public:
    DbError(const QString& message, const QString& nativeCode = {}, bool connectionLost = false,
            const QString& serverText = {})
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_nativeCode(nativeCode)
        , m_connectionLost(connectionLost)
        , m_serverText(serverText.isEmpty() ? message : serverText)
    {
    }

    const QString& message() const { return m_message; }
    const QString& nativeCode() const { return m_nativeCode; }
    bool connectionLost() const { return m_connectionLost; }
    // The server's (or client library's) own text.
    const QString& serverText() const { return m_serverText; }
    // Another session held a row this action needed past the lock wait (or
    // chose this action as a deadlock's victim); the action was rolled back.
    bool recordInUse() const
    {
        return m_nativeCode == QLatin1String("1205") || m_nativeCode == QLatin1String("1213");
    }

private:
    QString m_message;
    QString m_nativeCode;
    bool m_connectionLost;
    QString m_serverText;
};

// What the person reads when a row is held by another terminal.
inline QString recordInUseText()
{
    return QStringLiteral("Este registro está em uso em outro terminal. Tente novamente.");
}

} // namespace data
