#pragma once

#include <QThread>
#include <atomic>

// A loopback TCP proxy in front of the test server, on a thread of its own,
// that a test can take down (dropping every connection and refusing new
// ones) and bring back, as a server that stops and starts again; or make
// silent (every connection stays open, but nothing passes either way until
// it speaks again), as a server that stops answering.
class TcpProxy : public QThread
{
    Q_OBJECT
public:
    explicit TcpProxy(quint16 targetPort, QObject* parent = nullptr);
    ~TcpProxy() override;

    quint16 port() const { return m_port.load(); }
    void setDown(bool down) { m_down.store(down); }
    bool isDown() const { return m_down.load(); }
    void setSilent(bool silent) { m_silent.store(silent); }

protected:
    void run() override;

private:
    quint16 m_target;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_down{false};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_ready{false};
};
