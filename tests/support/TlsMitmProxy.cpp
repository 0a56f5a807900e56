/*
 * Sits between a client and the test server on a loopback port, in its own thread, and serves one
 * connection at a time. For each connection it fetches the real server's greeting and passes it
 * on, with the TLS bit cleared in StripTls mode. It then reads the client's first packet below Qt.
 * A TLS request gets a fatal alert in FailHandshake mode and otherwise a handshake under the given
 * certificate and key. Atomic counters let the test thread see the outcome.
 */
#include "TlsMitmProxy.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QtEndian>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Keeps the accepted sockets' descriptors, so that each can become a
// QSslSocket that starts plain.
class DescriptorServer : public QTcpServer
{
public:
    QList<qintptr> pending;

protected:
    // No socket wraps the descriptor yet, so nothing reads from it before serve() chooses between
    // raw reads and TLS.
    void incomingConnection(qintptr descriptor) override { pending << descriptor; }
};

// One packet of the client/server protocol: header and body; empty when
// none came in time.
QByteArray readPacket(QTcpSocket& s, int timeoutMs = 5000)
{
    while (s.bytesAvailable() < 4)
        if (!s.waitForReadyRead(timeoutMs))
            return {};
    const QByteArray header = s.peek(4);
    // The 3-byte little-endian length leaves out the header: bytes 2c 00 00 give 44, so 48 bytes
    // are read.
    const int length = static_cast<unsigned char>(header[0]) | static_cast<unsigned char>(header[1]) << 8
        | static_cast<unsigned char>(header[2]) << 16;
    while (s.bytesAvailable() < 4 + length)
        if (!s.waitForReadyRead(timeoutMs))
            return {};
    return s.read(4 + length);
}

constexpr quint16 kSsl = 0x800;

// Exactly `count` bytes from a plain descriptor, or none within the time.
// Read below Qt: a QSslSocket reading its plain start would take the
// client's first TLS bytes into its own buffer, where the handshake never
// finds them.
QByteArray readExactly(int fd, qsizetype count, int timeoutMs = 5000)
{
    QByteArray out;
    while (out.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        char buf[4096];
        // Never asks for more than the packet needs, so the client's TLS bytes that follow stay in
        // the kernel for the handshake.
        const ssize_t n = ::recv(fd, buf, size_t(qMin<qsizetype>(count - out.size(), sizeof buf)), 0);
        if (n <= 0)
            return {};
        out.append(buf, n);
    }
    return out;
}

QByteArray readPlainPacket(int fd)
{
    const QByteArray header = readExactly(fd, 4);
    if (header.size() < 4)
        return {};
    const int length = static_cast<unsigned char>(header[0]) | static_cast<unsigned char>(header[1]) << 8
        | static_cast<unsigned char>(header[2]) << 16;
    const QByteArray body = readExactly(fd, length);
    return body.size() == length ? header + body : QByteArray();
}

} // namespace

TlsMitmProxy::TlsMitmProxy(quint16 targetPort, Mode mode, const QString& certFile, const QString& keyFile,
                           QObject* parent)
    : QThread(parent)
    , m_target(targetPort)
    , m_mode(mode)
    , m_cert(certFile)
    , m_key(keyFile)
{
    start();
    // Blocks until run() has published its port, so port() is valid once the constructor returns.
    while (!m_ready.load())
        QThread::msleep(5);
}

TlsMitmProxy::~TlsMitmProxy()
{
    // run() has no event loop to quit; it sees the request within 50 ms unless serve() is still
    // waiting out one of its timeouts.
    requestInterruption();
    wait();
}

void TlsMitmProxy::run()
{
    DescriptorServer server;
    server.listen(QHostAddress::LocalHost, 0);
    m_port.store(server.serverPort());
    m_ready.store(true);
    while (!isInterruptionRequested()) {
        server.waitForNewConnection(50);
        while (!server.pending.isEmpty())
            serve(server.pending.takeFirst());
    }
}

void TlsMitmProxy::serve(qintptr descriptor)
{
    m_connections.fetch_add(1);
    const int fd = int(descriptor);
    QTcpSocket upstream;
    upstream.connectToHost(QHostAddress::LocalHost, m_target);
    QByteArray greeting;
    if (upstream.waitForConnected(3000))
        greeting = readPacket(upstream);
    // With no greeting, or one too short to hold the protocol byte, the client is dropped
    // unanswered.
    if (greeting.size() < 5) {
        ::close(fd);
        return;
    }
    if (m_mode == Mode::StripTls) {
        const qsizetype nul = greeting.indexOf('\0', 5);
        // With the NUL at 10, the capabilities start at 24, so the greeting needs at least 26
        // bytes.
        const qsizetype capsAt = nul + 1 + 4 + 8 + 1;
        if (nul > 0 && capsAt + 2 <= greeting.size()) {
            const quint16 caps = qFromLittleEndian<quint16>(greeting.constData() + capsAt) & ~kSsl;
            qToLittleEndian<quint16>(caps, greeting.data() + capsAt);
        }
    }
    ::send(fd, greeting.constData(), size_t(greeting.size()), MSG_NOSIGNAL);

    const QByteArray first = readPlainPacket(fd);
    // Only a 32-byte body whose first four bytes, read little-endian, carry the bit counts as a
    // TLS request.
    const bool tlsRequest = first.size() == 4 + 32
        && (qFromLittleEndian<quint32>(first.constData() + 4) & kSsl) != 0;
    // A client that answers the stripped offer, or never asks for TLS, has its first packet
    // counted as sent in plain before the close.
    if (first.isEmpty() || !tlsRequest || m_mode == Mode::StripTls) {
        if (!first.isEmpty())
            m_clientPackets.fetch_add(1);
        ::close(fd);
        return;
    }
    if (m_mode == Mode::FailHandshake) {
        // A fatal alert record: handshake failure.
        static const char alert[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 0x28};
        ::send(fd, alert, sizeof alert, MSG_NOSIGNAL);
        ::close(fd);
        return;
    }
    QSslSocket client; // owns the descriptor from here on
    // Handed over only now, with the client's first TLS bytes still unread in the kernel.
    client.setSocketDescriptor(descriptor);
    QFile certFile(m_cert), keyFile(m_key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    conf.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.setSslConfiguration(conf);
    client.startServerEncryption();
    // A client that rejects the certificate or stalls leaves m_accepted unchanged.
    if (!client.waitForEncrypted(5000))
        return;
    m_accepted.fetch_add(1);
    // What the client sends under the proxy's TLS would be its login.
    if (!readPacket(client, 2000).isEmpty())
        m_clientPackets.fetch_add(1);
}
