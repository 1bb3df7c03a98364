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
};
