#pragma once

#include <QThread>

#include <atomic>

class VncClient;
class VncServer;

// One viewer's thread: it runs that viewer's client connection (socket, push timer, event
// loop) until the viewer goes, then destroys the connection on this thread.
class ClientThread : public QThread
{
    Q_OBJECT

public:
    ClientThread(qintptr socketDescriptor, VncServer *server);

    // The running connection; null before its loop starts and once it has ended. Only for a
    // look: it may end at any time (the server marks and re-times its connections itself).
    VncClient *client() const { return m_client.load(); }
    qintptr socketDescriptor() const { return m_socketDescriptor; }

    // Whether its viewer has proved the password.
    bool isAuthenticated() const { return m_authenticated.load(); }
    // Whether its login failed or its address was refused (it is closing).
    bool hasFailed() const { return m_failed.load(); }
    // Counts it as failed from the start (its address is refused).
    void markFailed() { m_failed = true; }

    // Among connections still in the handshake, whether a should give way before b when too
    // many wait: one that failed first, then the one furthest behind in the handshake, then the
    // one that has waited longest since its last step. A viewer whose handshake is moving so
    // outlasts a flood of failing or silent connections.
    static bool givesWayBefore(const ClientThread *a, const ClientThread *b);
    // Asks the connection to end (it closes its socket on its own thread); any thread.
    void end();
    bool isEnding() const { return m_ending.load(); }

protected:
    void run() override;

private:
    VncServer *m_server;
    qintptr m_socketDescriptor;
    std::atomic<VncClient *> m_client{nullptr};
    std::atomic<bool> m_authenticated{false};
    std::atomic<bool> m_ending{false};
    std::atomic<bool> m_failed{false};
    // Handshake steps the viewer has sent, and when the last one (or the accept) came.
    std::atomic<int> m_steps{0};
    std::atomic<qint64> m_lastStep{0};
};
