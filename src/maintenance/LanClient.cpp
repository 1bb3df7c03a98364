/*
 * Keeps at most one IPv4 socket open, TCP or UDP, with a receive thread for each connection. A
 * successful connect stores the descriptor in m_socket and then starts the thread, which passes on
 * what it reads while send writes from the caller's thread. m_socket is the switch between them:
 * close sets it to -1 and shuts the socket down, and the thread notices both. Connect, send and
 * close serialise on m_mutex.
 */
#include "maintenance/LanClient.h"

#include "Util/Common/Thread.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace managers {

namespace {
constexpr size_t kReceiveBlock = 4096;

// The IPv4 address of a dotted address or, failing that, the first one a name lookup gives.
bool resolveIpv4(const std::string &host, in_addr *address)
{
    if (::inet_pton(AF_INET, host.c_str(), address) == 1)
        return true;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    *address = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}
} // namespace

LanClient::LanClient(DataCallback onData, StateCallback onState)
    : m_onData(std::move(onData))
    , m_onState(std::move(onState))
{
}

LanClient::~LanClient()
{
    close();
}

bool LanClient::connectToServer(const std::string &host, int port, Protocol protocol,
                                const std::string &name)
{
    QMutexLocker locker(&m_mutex);
    if (isConnected() && !closeLocked())
        return false;
    // Without a shared owner there is no weak pointer for the receive thread, so this is refused
    // before a socket exists. The port is checked because htons below takes 16 bits: 65536 would
    // turn into port 0.
    if (weak_from_this().expired() || port < 0 || port > 65535)
        return false;

    const int fd = ::socket(AF_INET, (protocol == Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (!resolveIpv4(host, &address.sin_addr)) {
        ::close(fd);
        return false;
    }
    // Without the right to choose an interface the connection goes the usual way.
    if (!name.empty()
        && ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.c_str(), socklen_t(name.size())) != 0
        && errno != EPERM) {
        ::close(fd);
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return false;
    }
    // Set before the thread starts, because the thread drops a block when its descriptor is not
    // the one in m_socket. The state callback runs with m_mutex held, and the mutex is not
    // recursive, so the callback must not call connectToServer, send or close.
    m_socket = fd;
    if (m_onState)
        m_onState(true);
    try {
        startReceiving(fd);
    } catch (const std::exception &) {
        // No thread to own the descriptor: take it back.
        m_socket = -1;
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        if (m_onState)
            m_onState(false);
        return false;
    }
    return true;
}

void LanClient::startReceiving(int fd)
{
    std::weak_ptr<LanClient> weak = weak_from_this();
    util::Thread::create("Receiving LAN data", [weak, fd](std::shared_ptr<util::Thread> thread) {
        unsigned char block[kReceiveBlock];
        while (!thread->isStopRequested()) {
            const ssize_t n = ::recv(fd, block, sizeof block, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // Held for one round only. If the owner lets go meanwhile, the client is destroyed on
            // this thread when the round ends.
            std::shared_ptr<LanClient> client = weak.lock();
            // A block that arrived while the socket was being closed is not delivered.
            if (!client || client->m_socket.load() != fd)
                break;
            if (client->m_onData)
                client->m_onData(block, static_cast<unsigned long>(n));
        }
        ::close(fd);
    });
}

bool LanClient::send(const unsigned char *bytes, unsigned long length)
{
    QMutexLocker locker(&m_mutex);
    const int fd = m_socket.load();
    if (fd == -1 || (!bytes && length > 0))
        return false;
    unsigned long done = 0;
    while (done < length) {
        // A stream socket may take only part: of 10000 bytes with 4000 taken, the next round sends
        // 6000 from offset 4000. MSG_NOSIGNAL makes a broken connection return an error here
        // instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, bytes + done, length - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<unsigned long>(n);
    }
    return true;
}

bool LanClient::close()
{
    QMutexLocker locker(&m_mutex);
    return closeLocked();
}

bool LanClient::closeLocked()
{
    // The exchange lets one caller take the descriptor; a second close finds -1, returns true and
    // reports nothing.
    const int fd = m_socket.exchange(-1);
    if (fd == -1)
        return true;
    // Wakes the receive thread, which closes the descriptor once its last receive has ended.
    ::shutdown(fd, SHUT_RDWR);
    if (m_onState)
        m_onState(false);
    return true;
}

} // namespace managers
