#pragma once

#include <QString>
#include <QThread>
#include <atomic>

// A machine in the middle of a link to the test server, on loopback: it
// passes the server's greeting on, then answers the client's request to
// switch to TLS with a handshake of its own, under the certificate it is
// given, as someone on the garage's network would. Or, set to strip, it
// takes the TLS offer out of the greeting, so that a client that goes on
// would log in over a plain link that the proxy reads. Or it answers the
// request with a failed handshake, as a server whose TLS the client cannot
// agree with. It never passes
// anything after the greeting to the server: what it counts is what a
// client gave away.
class TlsMitmProxy : public QThread
{
    Q_OBJECT
public:
    enum class Mode { OwnCertificate, StripTls, FailHandshake };

    TlsMitmProxy(quint16 targetPort, Mode mode, const QString& certFile = {}, const QString& keyFile = {},
                 QObject* parent = nullptr);
    ~TlsMitmProxy() override;

    quint16 port() const { return m_port.load(); }
    // Connections accepted.
    int connections() const { return m_connections.load(); }
    // Handshakes under the proxy's certificate that the client accepted.
    int acceptedHandshakes() const { return m_accepted.load(); }
    // Packets the client sent after the greeting other than the request to
    // switch to TLS: a login would be one.
    int clientPackets() const { return m_clientPackets.load(); }

protected:
    void run() override;

private:
    void serve(qintptr descriptor);

    quint16 m_target;
    Mode m_mode;
    QString m_cert;
    QString m_key;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_ready{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_clientPackets{0};
};
