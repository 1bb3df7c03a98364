#pragma once

#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace managers {

// A TCP or UDP client socket for tunnelling a connection through the maintenance link: it
// connects to a host (a dotted IPv4 address or a name), optionally bound to one network
// interface, hands every received block to the data callback on its receive thread ("Receiving
// LAN data") and reports connects and closes to the state callback. Nothing in the program
// opens one yet; the maintenance protocol's socket requests are only validated.
//
// Threads: connect, send and close may be called from any thread and run one at a time. The
// receive thread owns the descriptor it reads: close shuts the socket down, which ends the
// thread's wait at once, and the thread then closes the descriptor, so a descriptor is never
// closed under a running receive. The receive thread holds the client only weakly and only
// while it delivers a block.
class LanClient : public std::enable_shared_from_this<LanClient>
{
public:
    enum Protocol { Tcp = 0, Udp = 1 };

    using DataCallback = std::function<void(unsigned char *bytes, unsigned long count)>;
    using StateCallback = std::function<void(bool connected)>;

    LanClient(DataCallback onData, StateCallback onState);
    virtual ~LanClient();

    LanClient(const LanClient &) = delete;
    LanClient &operator=(const LanClient &) = delete;

    // Closes an open connection first. The client must be owned by a shared pointer (the
    // receive thread keeps a weak one); otherwise it returns false.
    bool connectToServer(const std::string &host, int port, Protocol protocol,
                         const std::string &name = std::string());
    bool send(const unsigned char *bytes, unsigned long length);
    bool close();
    bool isConnected() const { return m_socket.load() != -1; }

private:
    bool closeLocked();
    void startReceiving(int fd);

    DataCallback m_onData;
    StateCallback m_onState;
    std::atomic<int> m_socket{-1};
    QMutex m_mutex;
};

} // namespace managers
