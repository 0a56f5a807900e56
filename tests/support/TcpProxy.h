#pragma once

#include <QThread>
#include <atomic>

// A loopback TCP proxy in front of the test server, on a thread of its own,
// that a test can take down (dropping every connection and refusing new
// ones) and bring back, as a server that stops and starts again; make silent
// (every connection stays open, but nothing passes either way until it
// speaks again), as a server that stops answering; or set to cut each
// connection part way through what the server sends, as a link that drops in
// the middle of a big answer. It can also hold every chunk for a moment in
// each direction, as a slower network, and counts what the client sends.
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
    // Connections taken (and not refused) so far.
    int connections() const { return m_connections.load(); }

    // From now on, a connection is cut (closed both ways) once the server
    // has sent it `bytes` more bytes, counted from this call, or from the
    // connection's start for later ones: the client gets exactly that many.
    // A negative count stops cutting. `times` > 0 cuts only that many
    // connections, then lets everything through.
    void cutAnswersAfter(qint64 bytes, int times = -1);
    // Connections cut that way so far.
    int cuts() const { return m_cuts.load(); }

    // Every chunk waits this long before it is passed on, in each direction
    // (0: passed at once). Set before the connections it is for are made.
    void setDelay(int ms) { m_delayMs.store(ms); }
    // Chunks the clients sent, and the commands among them by the command
    // byte of the client/server protocol (0x03 a plain statement, 0x16 a
    // prepare, 0x17 an execute, 0x19 a close...).
    long clientChunks() const { return m_clientChunks.load(); }
    long commands(unsigned char command) const { return m_commands[command].load(); }
    // The next time a client sends a chunk holding `text` (case-insensitive,
    // e.g. "commit"), its connection to the client is cut: with
    // `reachesServer` the chunk is passed on first, so the server runs it and
    // only its answer is lost (a node dying after it committed); without, the
    // server never gets it (the link died before the statement left). Once,
    // or for the next `times` chunks holding it (a link that stays bad for a
    // statement sent again on a new connection).
    void cutWhenClientSends(const QByteArray& text, bool reachesServer, int times = 1);
    // Connections cut that way so far.
    int statementCuts() const { return m_statementCuts.load(); }
    // From the next connection on, the server's greeting reaches the client
    // without its TLS offer, so that a client that takes TLS when offered
    // talks in plain and what it sends can be seen (cutWhenClientSends).
    void hideTls(bool hide) { m_hideTls.store(hide); }

    // The next time a client sends a chunk holding `text`, its connection is
    // held for `ms`: with Hold::Statement the chunk (and whatever the client
    // sends after it) reaches the server only then, even when the client has
    // given up and closed meanwhile, as a statement stuck on a slow link
    // lands late; with Hold::Answer the chunk goes at once and the server's
    // answer waits, as a node that committed and whose answer is stuck. Once.
    enum class Hold { Statement, Answer };
    void holdWhenClientSends(const QByteArray& text, int ms, Hold what);
    // Chunks held that way so far, and those held and then passed on.
    int holds() const { return m_holds.load(); }
    int heldPassed() const { return m_heldPassed.load(); }

protected:
    void run() override;

private:
    void countCommands(const QByteArray& chunk);

    quint16 m_target;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_down{false};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_ready{false};
    std::atomic<qint64> m_cutAfter{-1};
    std::atomic<quint64> m_cutRound{0};
    std::atomic<int> m_cuts{0};
    std::atomic<int> m_cutsLeft{-1};
    std::atomic<int> m_delayMs{0};
    std::atomic<long> m_clientChunks{0};
    std::atomic<long> m_commands[256] = {};
    QByteArray m_cutText; // guarded by m_cutTextSet: written before it is set
    std::atomic<bool> m_cutTextSet{false};
    std::atomic<bool> m_cutReachesServer{false};
    std::atomic<int> m_cutTextTimes{0};
    std::atomic<int> m_statementCuts{0};
    std::atomic<int> m_connections{0};
    QByteArray m_holdText; // guarded by m_holdTextSet, as the cut's text
    std::atomic<bool> m_holdTextSet{false};
    std::atomic<int> m_holdMs{0};
    std::atomic<int> m_holdWhat{0};
    std::atomic<int> m_holds{0};
    std::atomic<int> m_heldPassed{0};
    std::atomic<bool> m_hideTls{false};
};
