#include "TcpProxy.h"

#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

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

void TcpProxy::run()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    m_port.store(server.serverPort());
    QList<QPair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> pairs;

    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            if (m_down.load()) {
                client->abort();
                client->deleteLater();
                continue;
            }
            auto* upstream = new QTcpSocket;
            upstream->connectToHost(QHostAddress::LocalHost, m_target);
            // While silent the bytes wait in the sockets; the watch below
            // passes them on when the proxy speaks again.
            QObject::connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
                if (!m_silent.load())
                    upstream->write(client->readAll());
            });
            QObject::connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
                if (!m_silent.load())
                    client->write(upstream->readAll());
            });
            QObject::connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
            QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            pairs.append(qMakePair(QPointer<QTcpSocket>(client), QPointer<QTcpSocket>(upstream)));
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
            for (auto& p : pairs) {
                if (p.first)
                    p.first->abort();
                if (p.second)
                    p.second->abort();
            }
        }
        if (!m_silent.load()) {
            for (auto& p : pairs) {
                if (p.first && p.second && p.first->bytesAvailable() > 0)
                    p.second->write(p.first->readAll());
                if (p.first && p.second && p.second->bytesAvailable() > 0)
                    p.first->write(p.second->readAll());
            }
        }
        // Drop finished pairs.
        for (int i = pairs.size() - 1; i >= 0; --i) {
            auto& p = pairs[i];
            const bool clientGone = !p.first || p.first->state() == QAbstractSocket::UnconnectedState;
            const bool upGone = !p.second || p.second->state() == QAbstractSocket::UnconnectedState;
            if (clientGone && upGone) {
                if (p.first)
                    p.first->deleteLater();
                if (p.second)
                    p.second->deleteLater();
                pairs.removeAt(i);
            }
        }
    });
    watch.start();
    m_ready.store(true);
    exec();
    for (auto& p : pairs) {
        delete p.first.data();
        delete p.second.data();
    }
}
