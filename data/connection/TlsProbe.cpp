#include "data/connection/TlsProbe.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtEndian>

namespace data {

namespace {

// Capability bits of the client/server protocol.
constexpr quint32 kLongPassword = 0x1;
constexpr quint32 kProtocol41 = 0x200;
constexpr quint32 kSsl = 0x800;
constexpr quint32 kSecureConnection = 0x8000;

// A greeting is a few dozen bytes; anything far bigger is not one.
constexpr int kMaxGreeting = 16 * 1024;

bool readBytes(QSslSocket& socket, qint64 count, int timeoutMs)
{
    while (socket.bytesAvailable() < count) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return true;
}

QString handshakeErrors(const QSslSocket& socket)
{
    QStringList out;
    for (const QSslError& e : socket.sslHandshakeErrors())
        out << e.errorString();
    if (out.isEmpty())
        out << socket.errorString();
    out.removeDuplicates();
    return out.join(QStringLiteral("; "));
}

} // namespace

bool isLocalSocketHost(const QString& host)
{
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

TlsProbe probeServerTls(const QString& host, int port, const ConnectionSettings& settings, bool verify, int timeoutMs)
{
    TlsProbe out;
    QSslSocket socket;
    socket.connectToHost(host, static_cast<quint16>(port));
    if (!socket.waitForConnected(timeoutMs)) {
        out.problem = QStringLiteral("não foi possível conectar a %1:%2 (%3)").arg(host).arg(port).arg(socket.errorString());
        return out;
    }
    // The greeting: a 3-byte length, a sequence number, then the packet.
    if (!readBytes(socket, 4, timeoutMs)) {
        out.problem = QStringLiteral("o servidor %1:%2 não respondeu").arg(host).arg(port);
        return out;
    }
    const QByteArray header = socket.read(4);
    const int length = static_cast<unsigned char>(header[0]) | static_cast<unsigned char>(header[1]) << 8
        | static_cast<unsigned char>(header[2]) << 16;
    if (length <= 0 || length > kMaxGreeting || !readBytes(socket, length, timeoutMs)) {
        out.problem = QStringLiteral("o servidor %1:%2 não se apresentou como MySQL/MariaDB").arg(host).arg(port);
        return out;
    }
    const QByteArray greeting = socket.read(length);
    if (static_cast<unsigned char>(greeting[0]) == 0xFF) {
        // An error in place of the greeting (too many connections, a host
        // the server blocks): its text follows the code and the state.
        QByteArray text = greeting.mid(3);
        if (text.startsWith('#'))
            text = text.mid(6);
        out.problem = QStringLiteral("o servidor %1:%2 recusou a conexão: %3").arg(host).arg(port).arg(QString::fromUtf8(text));
        return out;
    }
    // Protocol 10: version text up to a NUL, a 4-byte id, 8 bytes of the
    // challenge, a filler, then the low 16 bits of the capabilities.
    const qsizetype nul = greeting.indexOf('\0', 1);
    const qsizetype capsAt = nul + 1 + 4 + 8 + 1;
    if (greeting[0] != 10 || nul < 0 || capsAt + 2 > greeting.size()) {
        out.problem = QStringLiteral("o servidor %1:%2 não se apresentou como MySQL/MariaDB").arg(host).arg(port);
        return out;
    }
    out.reached = true;
    const quint16 caps = qFromLittleEndian<quint16>(greeting.constData() + capsAt);
    out.offersTls = (caps & kSsl) != 0;
    if (!out.offersTls) {
        out.problem = QStringLiteral("o servidor %1:%2 não oferece conexão criptografada (TLS)").arg(host).arg(port);
        return out;
    }
    if (!verify) {
        socket.disconnectFromHost();
        return out;
    }

    if (!QSslSocket::supportsSsl()) {
        out.problem = QStringLiteral("o Qt desta estação não tem suporte a TLS, e o certificado do servidor não pode ser "
                                     "verificado");
        return out;
    }
    const QList<QSslCertificate> authority =
        QSslCertificate::fromPath(settings.ca, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (authority.isEmpty()) {
        out.problem = QStringLiteral("o arquivo da autoridade certificadora (ca = %1) não tem certificado legível")
                          .arg(settings.ca);
        return out;
    }
    // The request to switch to TLS, as the client library sends it: the
    // capabilities, the largest packet, the character set, 23 zero bytes.
    QByteArray request(4 + 32, '\0');
    request[0] = 32;
    request[3] = 1; // the packet after the greeting
    qToLittleEndian<quint32>(kLongPassword | kProtocol41 | kSsl | kSecureConnection, request.data() + 4);
    qToLittleEndian<quint32>(16 * 1024 * 1024, request.data() + 8);
    request[12] = 45; // utf8mb4_general_ci
    socket.write(request);

    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(authority); // this authority only, never the system's
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(conf);
    socket.setPeerVerifyName(host);
    socket.startClientEncryption();
    if (!socket.waitForEncrypted(timeoutMs)) {
        out.problem = QStringLiteral("o certificado apresentado por %1:%2 não foi aceito: %3")
                          .arg(host)
                          .arg(port)
                          .arg(handshakeErrors(socket));
        return out;
    }
    out.verified = true;
    // The handshake's last message goes out before the connection is
    // dropped, so the server sees a finished handshake, not a broken one.
    socket.flush();
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromHost();
    return out;
}

} // namespace data
