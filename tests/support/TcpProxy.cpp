#include "TcpProxy.h"

#include <QDateTime>
#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// One client connection and its connection to the server.
struct Link
{
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    quint64 cutRound = 0; // the cut setting the count below belongs to
    qint64 sentDown = 0;  // bytes passed to the client under that setting
    bool cut = false;
    // A statement held on its way up, and until when; or the answers held
    // on their way down until then.
    QByteArray heldUp;
    qint64 heldUpUntil = 0;
    qint64 heldDownUntil = 0;
    bool clientLeft = false; // the client closed while something was held up
    bool hideTls = false; // the greeting, still to come, loses its TLS offer
};

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Clears the TLS bit of the server's greeting at the start of bytes (a
// 4-byte header, protocol 10, the version up to a NUL, a 4-byte id, 8 bytes
// of the challenge, a filler, then the low capabilities).
void clearTlsOffer(QByteArray& bytes)
{
    if (bytes.size() < 5 || bytes[4] != 10)
        return;
    const qsizetype nul = bytes.indexOf('\0', 5);
    const qsizetype capsAt = nul + 1 + 4 + 8 + 1;
    if (nul < 0 || capsAt + 2 > bytes.size())
        return;
    bytes[capsAt + 1] = char(bytes[capsAt + 1] & ~0x08); // 0x0800
}

} // namespace

TcpProxy::TcpProxy(quint16 targetPort, QObject* parent)
    : QThread(parent)
    , m_target(targetPort)
{
    start();
    while (!m_ready.load())
        QThread::msleep(5);
}

TcpProxy::~TcpProxy()
{
    requestInterruption();
    quit();
    wait();
}

void TcpProxy::cutAnswersAfter(qint64 bytes, int times)
{
    m_cutsLeft.store(times);
    m_cutAfter.store(bytes);
    m_cutRound.fetch_add(1);
}

void TcpProxy::countCommands(const QByteArray& chunk)
{
    m_clientChunks.fetch_add(1);
    // Each packet: a 3-byte length and a sequence number; the first packet of
    // a command (sequence 0) starts with the command byte.
    for (qsizetype at = 0; at + 4 < chunk.size();) {
        const int len = static_cast<unsigned char>(chunk[at]) | static_cast<unsigned char>(chunk[at + 1]) << 8
            | static_cast<unsigned char>(chunk[at + 2]) << 16;
        if (chunk[at + 3] == 0)
            m_commands[static_cast<unsigned char>(chunk[at + 4])].fetch_add(1);
        at += 4 + len;
    }
}

void TcpProxy::cutWhenClientSends(const QByteArray& text, bool reachesServer, int times)
{
    m_cutTextSet.store(false);
    m_cutText = text.toLower();
    m_cutReachesServer.store(reachesServer);
    m_cutTextTimes.store(times);
    m_cutTextSet.store(times > 0);
}

void TcpProxy::holdWhenClientSends(const QByteArray& text, int ms, Hold what)
{
    m_holdTextSet.store(false);
    m_holdText = text.toLower();
    m_holdMs.store(ms);
    m_holdWhat.store(int(what));
    m_holdTextSet.store(true);
}

void TcpProxy::run()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    m_port.store(server.serverPort());
    QList<std::shared_ptr<Link>> links;

    // Writes a chunk now, or after the delay; equal delays keep the chunks
    // in order, as timers of the same deadline fire in the order they were
    // started.
    auto pass = [this](QTcpSocket* to, const QByteArray& bytes) {
        const int delay = m_delayMs.load();
        if (delay <= 0) {
            to->write(bytes);
            return;
        }
        QTimer::singleShot(delay, Qt::PreciseTimer, to, [to = QPointer<QTcpSocket>(to), bytes] {
            if (to)
                to->write(bytes);
        });
    };
    auto passUp = [this, pass](Link& l) {
        if (!l.heldUp.isEmpty()) {
            if (nowMs() < l.heldUpUntil || m_down.load() || !l.upstream)
                return;
            // Late, but it lands: what the client sent before it closed
            // reaches the server before the close does.
            l.upstream->write(std::exchange(l.heldUp, QByteArray()));
            m_heldPassed.fetch_add(1);
            if (l.client && l.client->bytesAvailable() > 0)
                l.upstream->write(l.client->readAll());
            if (l.clientLeft || !l.client || l.client->state() == QAbstractSocket::UnconnectedState)
                l.upstream->disconnectFromHost();
            return;
        }
        // Down: nothing passes any more, even before the link is dropped.
        if (l.cut || m_down.load() || m_silent.load() || !l.client || !l.upstream || l.client->bytesAvailable() <= 0)
            return;
        const QByteArray bytes = l.client->readAll();
        if (m_holdTextSet.load() && bytes.toLower().contains(m_holdText)) {
            m_holdTextSet.store(false);
            m_holds.fetch_add(1);
            if (m_holdWhat.load() == int(Hold::Statement)) {
                l.heldUp = bytes;
                l.heldUpUntil = nowMs() + m_holdMs.load();
                return;
            }
            l.heldDownUntil = nowMs() + m_holdMs.load();
        }
        countCommands(bytes);
        if (m_cutTextSet.load() && bytes.toLower().contains(m_cutText)) {
            if (m_cutTextTimes.fetch_sub(1) <= 1)
                m_cutTextSet.store(false);
            l.cut = true;
            m_statementCuts.fetch_add(1);
            if (m_cutReachesServer.load()) {
                // The server gets the whole statement, then a clean close.
                l.upstream->write(bytes);
                l.upstream->flush();
                l.upstream->waitForBytesWritten(2000);
                l.client->abort();
                l.upstream->disconnectFromHost();
            } else {
                l.client->abort();
                l.upstream->abort();
            }
            return;
        }
        pass(l.upstream, bytes);
    };
    // What the server sent goes to the client, up to the cut when one is set.
    auto passDown = [this, pass](Link& l) {
        if (l.cut || m_down.load() || m_silent.load() || !l.client || !l.upstream || l.upstream->bytesAvailable() <= 0)
            return;
        if (l.heldDownUntil > 0) {
            if (nowMs() < l.heldDownUntil)
                return;
            l.heldDownUntil = 0;
            m_heldPassed.fetch_add(1);
        }
        const quint64 round = m_cutRound.load();
        if (l.cutRound != round) {
            l.cutRound = round;
            l.sentDown = 0;
        }
        const qint64 limit = m_cutsLeft.load() == 0 ? -1 : m_cutAfter.load();
        QByteArray bytes = l.upstream->readAll();
        if (l.hideTls) {
            clearTlsOffer(bytes);
            l.hideTls = false;
        }
        if (limit >= 0 && l.sentDown + bytes.size() >= limit) {
            if (m_cutsLeft.load() > 0)
                m_cutsLeft.fetch_sub(1);
            l.client->write(bytes.left(limit - l.sentDown));
            l.sentDown = limit;
            l.cut = true;
            m_cuts.fetch_add(1);
            // Whatever was let through reaches the client before the close.
            l.client->flush();
            l.client->waitForBytesWritten(2000);
            l.client->abort();
            l.upstream->abort();
            return;
        }
        l.sentDown += bytes.size();
        pass(l.client, bytes);
    };

    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            if (m_down.load()) {
                client->abort();
                client->deleteLater();
                continue;
            }
            m_connections.fetch_add(1);
            auto link = std::make_shared<Link>();
            link->client = client;
            link->upstream = new QTcpSocket;
            link->cutRound = m_cutRound.load();
            link->hideTls = m_hideTls.load();
            QTcpSocket* upstream = link->upstream;
            if (m_delayMs.load() > 0) {
                // A held chunk is not held again by Nagle's wait.
                client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            }
            upstream->connectToHost(QHostAddress::LocalHost, m_target);
            // While silent the bytes wait in the sockets; the watch below
            // passes them on when the proxy speaks again.
            QObject::connect(client, &QTcpSocket::readyRead, upstream, [passUp, link] { passUp(*link); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client, [passDown, link] { passDown(*link); });
            QObject::connect(client, &QTcpSocket::disconnected, upstream, [link] {
                // A held statement still goes, and the close after it.
                if (!link->heldUp.isEmpty()) {
                    link->clientLeft = true;
                    return;
                }
                if (link->upstream)
                    link->upstream->disconnectFromHost();
            });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            links.append(link);
        }
    });

    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (isInterruptionRequested()) {
            exit(0);
            return;
        }
        if (m_down.load()) {
            for (auto& l : links) {
                if (l->client)
                    l->client->abort();
                if (l->upstream)
                    l->upstream->abort();
            }
        }
        for (auto& l : links) {
            passUp(*l);
            passDown(*l);
        }
        // Drop finished links.
        for (qsizetype i = links.size() - 1; i >= 0; --i) {
            Link& l = *links[i];
            if (!l.heldUp.isEmpty())
                continue;
            const bool clientGone = !l.client || l.client->state() == QAbstractSocket::UnconnectedState;
            const bool upGone = !l.upstream || l.upstream->state() == QAbstractSocket::UnconnectedState;
            if (clientGone && upGone) {
                if (l.client)
                    l.client->deleteLater();
                if (l.upstream)
                    l.upstream->deleteLater();
                links.removeAt(i);
            }
        }
    });
    watch.start();
    m_ready.store(true);
    exec();
    for (auto& l : links) {
        delete l->client.data();
        delete l->upstream.data();
    }
}
