#pragma once

#include "data/ConnectionSettings.h"
#include "data/DbError.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <functional>

namespace data {

// The terminal's one connection to the workshop database. Every statement of
// every screen runs on it. Opening it runs the before-connect step (which may
// abandon the attempt), the session set-up, then announces `connected`.
class Database : public QObject
{
    Q_OBJECT
public:
    explicit Database(const QString& connectionName, QObject* parent = nullptr);
    ~Database() override;

    // Runs at the start of every connection attempt and may change the
    // settings (the host from sys.txt). Returning false abandons the attempt.
    void setBeforeConnect(std::function<bool(ConnectionSettings&)> step) { m_beforeConnect = std::move(step); }

    void setSettings(const ConnectionSettings& settings) { m_settings = settings; }
    const ConnectionSettings& settings() const { return m_settings; }

    bool isOpen() const;
    // Connects. Returns false when the before-connect step abandoned the
    // attempt; throws DbError when the server cannot be reached or refuses.
    bool open();
    // Connects when not connected; throws DbError when that fails or was
    // abandoned. Statements call this first, as a closed connection connects
    // on first use.
    void ensureOpen();
    void close();

    QSqlDatabase handle() const;
    QString connectionName() const { return m_name; }

    // Turns a failed statement into a DbError; a lost connection is closed
    // first so that the next use opens it again with a fresh session set-up.
    [[noreturn]] void fail(const QSqlError& error);

    static bool isConnectionLostCode(const QString& nativeCode);

    // The server's clock minus the workstation's, as wall times, measured
    // once when the connection opened: the repair stamps come from the
    // server's clock, so times shown against them must too. 0 until a
    // connection has opened.
    qint64 serverClockOffsetMs() const { return m_serverClockOffsetMs; }
    // The workstation's clock used for that measure (the terminal's one
    // injectable clock; the system clock unless set).
    void setLocalClock(std::function<QDateTime()> clock) { m_localClock = std::move(clock); }

    // Connect, read and write timeouts in seconds.
    static constexpr int ConnectTimeout = 3;
    static constexpr int ReadTimeout = 30;
    static constexpr int WriteTimeout = 30;

signals:
    void connected();      // after every successful open and session set-up
    void connectionLost(); // a statement found the server gone

private:
    void measureServerClock(QSqlDatabase& db);

    QString m_name;
    ConnectionSettings m_settings;
    std::function<bool(ConnectionSettings&)> m_beforeConnect;
    bool m_opening = false;
    qint64 m_serverClockOffsetMs = 0;
    std::function<QDateTime()> m_localClock;
};

} // namespace data
