#include "maintenance/WebSocketFrameGuard.h"

#include <QTextCodec>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace managers {

namespace {
using Clock = std::chrono::steady_clock;

constexpr uint16_t kMessageTooBig = 1009;
constexpr uint16_t kProtocolError = 1002;
constexpr uint16_t kInvalidPayload = 1007;
constexpr uint8_t kOpContinuation = 0x0;
constexpr uint8_t kOpText = 0x1;
constexpr uint8_t kOpBinary = 0x2;
constexpr uint8_t kOpClose = 0x8;
constexpr uint8_t kOpPong = 0xa;
constexpr size_t kReadSize = 65536;
constexpr uint8_t kMarkerSize = 16;
const char kRequestEnd[] = "\r\n\r\n";
const char kUpgraded[] = "HTTP/1.1 101";

// The length of the frame that starts data (header and payload); 0 while its header is not
// whole.
uint64_t frameLength(const std::vector<uint8_t> &data)
{
    if (data.size() < 2)
        return 0;
    const int length = data[1] & 0x7f;
    const size_t extended = length == 126 ? 2 : length == 127 ? 8 : 0;
    const size_t header = 2 + extended + ((data[1] & 0x80) ? 4 : 0);
    if (data.size() < header)
        return 0;
    uint64_t payload = uint64_t(length);
    if (extended) {
        payload = 0;
        for (size_t i = 0; i < extended; ++i)
            payload = (payload << 8) | data[2 + i];
    }
    return header + payload;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
} // namespace

struct WebSocketFrameGuard::Link
{
    int client = -1;
    int inner = -1; // the guard's end of the library's socket pair
    ClientStream fromClient;
    std::vector<uint8_t> toInner; // the client's last piece, checked, until the library took it
    size_t toInnerSent = 0;
    uint64_t innerTotal = 0; // bytes handed to the library so far
    // The library's bytes: the answer to the upgrade request as they come, then whole frames.
    bool answered = false;
    int answerEnd = 0;
    std::string answerStart; // the answer's first bytes, to tell a 101 from a refusal
    bool libraryClosed = false; // a close frame of the library's has been relayed
    std::vector<uint8_t> frame; // a frame of the library's not yet whole
    std::vector<uint8_t> toClient;
    size_t toClientSent = 0;
    // The connection ends once the library is done with what came before a broken frame or the
    // client's close frame: then the guard's close frame goes out, with closeStatus (0: none).
    bool ending = false;
    uint16_t closeStatus = 0;
    bool clientEnded = false;
    bool innerEnd = false; // nothing more of the client's goes to the library
    bool innerShut = false; // the library has been shown the end
    int libraryFd = -1; // the library's end, as adopt was given it
    // An ending connection's library end waits for endLibraryInput before it sees the end.
    bool settling = false;
    bool settled = false;
    bool clientShut = false;
    Clock::time_point deadline = Clock::time_point::max(); // the handshake's, then the drain's
    bool done = false;

    bool innerOpen() const { return inner >= 0; }
    // The bytes the library may be handed now: the upgrade request alone until it has been
    // answered. The library loses its place in frames that came with the request when it
    // stops reading while it serves them (a client with many requests in flight).
    size_t innerSendable() const
    {
        const size_t left = toInner.size() - toInnerSent;
        if (answered)
            return left;
        const uint64_t request = fromClient.requestSize();
        return request > innerTotal ? size_t(std::min<uint64_t>(left, request - innerTotal)) : (fromClient.inRequest() ? left : 0);
    }
    bool clientPending() const { return toClientSent < toClient.size(); }
};

void WebSocketFrameGuard::ClientStream::take(const uint8_t *data, size_t size, std::vector<uint8_t> &out)
{
    size_t i = 0;
    while (i < size && !m_failure) {
        switch (m_state) {
        case State::Request: {
            // The upgrade request ends with a blank line; frames follow it.
            const uint8_t byte = data[i++];
            out.push_back(byte);
            ++m_requestSize;
            m_requestEnd = byte == uint8_t(kRequestEnd[m_requestEnd]) ? m_requestEnd + 1 : (byte == '\r' ? 1 : 0);
            if (m_requestEnd == 4)
                m_state = State::Header;
            break;
        }
        case State::Header:
            m_held.push_back(data[i++]);
            if (!checkHeader() || !m_headerSize || m_held.size() < m_headerSize)
                break;
            if ((m_held[0] & 0x0f) != kOpClose) {
                out.insert(out.end(), m_held.begin(), m_held.end());
                m_held.clear();
            }
            m_state = State::Payload;
            break;
        case State::Payload: {
            const size_t skip = size_t(std::min<uint64_t>(m_payload, size - i));
            // A close frame's payload is held until it has been checked whole.
            auto &to = m_held.empty() ? out : m_held;
            to.insert(to.end(), data + i, data + i + skip);
            m_payload -= skip;
            i += skip;
            break;
        }
        case State::Closed:
            // Nothing counts after the client's close frame.
            return;
        }
        if (m_state == State::Payload && m_payload == 0) {
            m_state = State::Header;
            m_headerSize = 0;
            if (!m_held.empty()) {
                // The close frame itself is kept back: the guard answers it once all before it
                // is, unless it answers the library's own close.
                if (!checkClose())
                    return;
                m_closeFrame.swap(m_held);
                m_held.clear();
                m_state = State::Closed;
            }
        }
    }
}

bool WebSocketFrameGuard::ClientStream::fail(uint16_t status)
{
    m_failure = status;
    return false;
}

bool WebSocketFrameGuard::ClientStream::checkHeader()
{
    const uint8_t first = m_held[0];
    const uint8_t opcode = first & 0x0f;
    const bool final = first & 0x80;
    const bool control = opcode & 0x8;
    if (m_held.size() == 1) {
        // No extension is agreed on, so the reserved bits stay clear; the opcode is one the
        // protocol knows; a control frame comes whole; a continuation continues a message and
        // a new message waits for the end of the last.
        const bool known = opcode <= kOpBinary || (opcode >= kOpClose && opcode <= kOpPong);
        if ((first & 0x70) || !known || (control && !final) || (opcode == kOpContinuation && !m_messageOpen)
            || ((opcode == kOpText || opcode == kOpBinary) && m_messageOpen))
            return fail(kProtocolError);
        return true;
    }
    const uint8_t length = m_held[1] & 0x7f;
    if (m_held.size() == 2) {
        // A client masks every frame (RFC 6455 5.1); a control frame carries at most 125
        // bytes, a close frame none or a status of two bytes first.
        if (!(m_held[1] & 0x80) || (control && length > 125) || (opcode == kOpClose && length == 1))
            return fail(kProtocolError);
        m_headerSize = 2 + (length == 126 ? 2 : length == 127 ? 8 : 0) + 4;
        return true;
    }
    // The most significant bit of a 64-bit length must be 0: such a length is more than any
    // message.
    if (m_held.size() == 3 && length == 127 && (m_held[2] & 0x80))
        return fail(kMessageTooBig);
    if (m_held.size() < m_headerSize)
        return true;
    m_payload = length;
    if (length >= 126) {
        m_payload = 0;
        for (size_t i = 2; i < m_headerSize - 4; ++i)
            m_payload = (m_payload << 8) | m_held[i];
    }
    if (!control) {
        if (m_messageLimit && m_payload > m_messageLimit - m_messageBytes)
            return fail(kMessageTooBig);
        m_messageOpen = !final;
        m_messageBytes = final ? 0 : m_messageBytes + m_payload;
    }
    return true;
}

bool WebSocketFrameGuard::ClientStream::checkClose()
{
    // The header of a close frame is 6 bytes, its mask the last 4 (its payload is at most 125).
    const size_t header = 6;
    m_closeStatus = 0;
    if (m_held.size() == header)
        return true;
    std::vector<uint8_t> payload(m_held.begin() + header, m_held.end());
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] ^= m_held[2 + i % 4];
    // A status a peer may send (RFC 6455 7.4), and a reason in UTF-8.
    const int status = payload[0] << 8 | payload[1];
    const bool known = (status >= 1000 && status <= 1003) || (status >= 1007 && status <= 1014)
        || (status >= 3000 && status <= 4999);
    if (!known)
        return fail(kProtocolError);
    m_closeStatus = uint16_t(status);
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(reinterpret_cast<const char *>(payload.data()) + 2,
                                            int(payload.size() - 2), &state);
    if (state.invalidChars || state.remainingChars)
        return fail(kInvalidPayload);
    return true;
}

WebSocketFrameGuard::WebSocketFrameGuard(uint16_t port, Adopt adopt, Listening listening, Limits limits,
                                         Settle settle)
    : m_port(port)
    , m_adopt(std::move(adopt))
    , m_listening(std::move(listening))
    , m_limits(limits)
    , m_settle(std::move(settle))
    , m_random(std::random_device()())
{
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_settled = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

WebSocketFrameGuard::~WebSocketFrameGuard()
{
    const uint64_t one = 1;
    if (m_wake >= 0)
        (void)!::write(m_wake, &one, sizeof one);
    m_thread.join();
    for (Link &link : m_links) {
        closeFd(link.client);
        closeFd(link.inner);
    }
    closeFd(m_listen);
    closeFd(m_wake);
    closeFd(m_settled);
}

void WebSocketFrameGuard::endLibraryInput(int libraryFd)
{
    {
        std::lock_guard<std::mutex> lock(m_settledMutex);
        m_settledFds.push_back(libraryFd);
    }
    const uint64_t one = 1;
    (void)!::write(m_settled, &one, sizeof one);
}

bool WebSocketFrameGuard::openPort()
{
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    const int off = 0;
    bool bound = false;
    if (fd >= 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off); // IPv4 clients too
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(m_port);
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (!bound && errno != EADDRINUSE)
            closeFd(fd); // no IPv6 here: IPv4 alone
    }
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            address.sin_port = htons(m_port);
            bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        }
    }
    if (fd < 0 || !bound || ::listen(fd, SOMAXCONN) != 0) {
        closeFd(fd);
        if (!m_portReported) {
            m_portReported = true;
            std::fprintf(stderr,
                         "QOVII_Linux_App: maintenance server: port %u cannot be opened (taken?); "
                         "trying again quietly every second (QOVII_MAINTENANCE_PORT chooses another port)\n",
                         unsigned(m_port));
        }
        return false;
    }
    m_listen = fd;
    sockaddr_storage address {};
    socklen_t size = sizeof address;
    uint16_t port = m_port;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(address).sin6_port
                                                   : reinterpret_cast<sockaddr_in &>(address).sin_port);
    if (m_listening)
        m_listening(port);
    return true;
}

void WebSocketFrameGuard::accept()
{
    const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0)
        return;
    int pair[2];
    // Over the limit the client is closed before it sends anything: a flood of connections
    // does not take the descriptors of the one being served.
    if (m_links.size() >= m_limits.connections
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        ::close(client);
        return;
    }
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_links.emplace_back();
    m_links.back().fromClient = ClientStream(m_limits.message);
    m_links.back().client = client;
    m_links.back().inner = pair[0];
    m_links.back().libraryFd = pair[1];
    m_links.back().deadline = Clock::now() + m_limits.handshake;
    m_connections = m_links.size();
    m_adopt(pair[1]);
}

void WebSocketFrameGuard::takeLibraryBytes(Link &link, const uint8_t *data, size_t size)
{
    size_t i = 0;
    while (!link.answered && i < size) {
        const uint8_t byte = data[i++];
        link.toClient.push_back(byte);
        if (link.answerStart.size() < sizeof kUpgraded - 1)
            link.answerStart.push_back(char(byte));
        link.answerEnd = byte == uint8_t(kRequestEnd[link.answerEnd]) ? link.answerEnd + 1 : (byte == '\r' ? 1 : 0);
        link.answered = link.answerEnd == 4;
        if (link.answered && !link.ending)
            link.deadline = Clock::time_point::max(); // the library keeps its own time now
    }
    link.frame.insert(link.frame.end(), data + i, data + size);
    for (;;) {
        const uint64_t length = frameLength(link.frame);
        if (!length || length > link.frame.size())
            return;
        if ((link.frame[0] & 0x0f) == 0x8)
            link.libraryClosed = true;
        link.toClient.insert(link.toClient.end(), link.frame.begin(), link.frame.begin() + long(length));
        link.frame.erase(link.frame.begin(), link.frame.begin() + long(length));
    }
}

void WebSocketFrameGuard::endAfterServed(Link &link, uint16_t status, bool clientClosed)
{
    if (link.ending)
        return;
    // What came before the broken frame or the client's close frame stays in toInner: the
    // library is handed it and then (after the marker's answers, with settle) sees the end; the
    // close frame follows its last answer (libraryEnded). The connection is closed at the drain
    // time from now while an answer waits for the client.
    link.ending = true;
    link.closeStatus = status;
    link.innerEnd = true;
    link.deadline = Clock::now() + m_limits.drain;
    keepDraining(link);
    if (!m_settle)
        return;
    // The marker follows the client's frames as a message of its own: the library hands it to
    // its owner after all that came before. A message the client left open is ended first (a
    // message in pieces is never served).
    std::vector<uint8_t> marker(kMarkerSize);
    for (uint8_t &byte : marker)
        byte = uint8_t(m_random());
    if (link.fromClient.messageOpen()) {
        const uint8_t end[] = {0x80, 0x81, 0, 0, 0, 0, 0};
        link.toInner.insert(link.toInner.end(), std::begin(end), std::end(end));
    }
    const uint8_t header[] = {0x82, uint8_t(0x80 | kMarkerSize), 0, 0, 0, 0};
    link.toInner.insert(link.toInner.end(), std::begin(header), std::end(header));
    link.toInner.insert(link.toInner.end(), marker.begin(), marker.end());
    link.settling = true;
    m_settle(link.libraryFd, marker, clientClosed);
}

void WebSocketFrameGuard::keepDraining(Link &link)
{
    // While the library still answers what came before the end, the drain time runs only while
    // an answer waits for the client, and starts afresh as the client takes it: a long run of
    // requests, or a slow one, is answered whole to a client that reads. (The library's own
    // bound for a silent connection ends a request that never ends.)
    if (link.ending && link.answered && !link.innerShut)
        link.deadline = link.clientPending() ? Clock::now() + m_limits.drain : Clock::time_point::max();
}

void WebSocketFrameGuard::libraryEnded(Link &link)
{
    // What the library sent goes out as it is; the guard's close frame follows it when the
    // connection was upgraded, the library's frames are whole and none of them closed it.
    const bool whole = link.frame.empty();
    link.toClient.insert(link.toClient.end(), link.frame.begin(), link.frame.end());
    link.frame.clear();
    if (link.ending && whole && !link.libraryClosed && link.answered && link.answerStart == kUpgraded) {
        const uint8_t status[] = {uint8_t(link.closeStatus >> 8), uint8_t(link.closeStatus & 0xff)};
        const uint8_t close[] = {0x88, uint8_t(link.closeStatus ? 2 : 0)};
        link.toClient.insert(link.toClient.end(), std::begin(close), std::end(close));
        if (link.closeStatus)
            link.toClient.insert(link.toClient.end(), std::begin(status), std::end(status));
    }
    closeFd(link.inner);
}

void WebSocketFrameGuard::serve(Link &link, short clientEvents, short innerEvents)
{
    uint8_t buffer[kReadSize];
    const bool readClient = !link.clientEnded && (link.innerEnd || !link.innerOpen() || link.toInner.empty());
    if (!readClient && (clientEvents & (POLLHUP | POLLERR))) {
        // Gone while its last piece waits for the library: nothing more can reach it.
        link.done = true;
        return;
    }
    if (readClient && (clientEvents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = ::recv(link.client, buffer, sizeof buffer, 0);
        if (n == 0) {
            link.clientEnded = true;
            link.innerEnd = true;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            link.done = true;
            return;
        } else if (n > 0 && link.innerOpen() && !link.innerEnd) {
            link.toInner.clear();
            link.fromClient.take(buffer, size_t(n), link.toInner);
            link.toInnerSent = 0;
            if (link.fromClient.failure())
                endAfterServed(link, link.fromClient.failure(), false);
            else if (link.fromClient.closed() && link.libraryClosed) {
                // It answers the library's close frame: the library takes it and ends.
                const std::vector<uint8_t> &close = link.fromClient.closeFrame();
                link.toInner.insert(link.toInner.end(), close.begin(), close.end());
                link.innerEnd = true;
            } else if (link.fromClient.closed()) {
                endAfterServed(link, link.fromClient.closeStatus(), true);
            }
        }
    }
    if (link.innerOpen() && (innerEvents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = ::recv(link.inner, buffer, sizeof buffer, 0);
        if (n > 0) {
            takeLibraryBytes(link, buffer, size_t(n));
            keepDraining(link);
        }
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            libraryEnded(link);
    }
    if (link.innerOpen() && (innerEvents & POLLOUT) && link.innerSendable() > 0) {
        const ssize_t n = ::send(link.inner, link.toInner.data() + link.toInnerSent, link.innerSendable(), MSG_NOSIGNAL);
        if (n > 0) {
            link.toInnerSent += size_t(n);
            link.innerTotal += uint64_t(n);
        }
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            libraryEnded(link);
    }
    if ((clientEvents & POLLOUT) && link.clientPending()) {
        const ssize_t n = ::send(link.client, link.toClient.data() + link.toClientSent,
                                 link.toClient.size() - link.toClientSent, MSG_NOSIGNAL);
        if (n > 0) {
            link.toClientSent += size_t(n);
            keepDraining(link);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            link.done = true;
            return;
        }
    }
    if (!link.clientPending()) {
        link.toClient.clear();
        link.toClientSent = 0;
    }
    if (link.toInnerSent == link.toInner.size()) {
        link.toInner.clear();
        link.toInnerSent = 0;
    }
    // All the library is to see has gone to it: it sees the end, serves what it has and ends
    // its side.
    if (link.innerEnd && link.innerOpen() && link.toInner.empty() && !link.innerShut) {
        // A failing connection's requests are answered first: the owner tells when.
        if (!link.settling || link.settled) {
            ::shutdown(link.inner, SHUT_WR);
            link.innerShut = true;
            link.deadline = std::min(link.deadline, Clock::now() + m_limits.drain);
        }
    }
    // The library's side is over and all it sent has gone: the client learns it, and is read
    // until it closes as well.
    if (!link.innerOpen() && !link.clientPending() && !link.clientShut) {
        ::shutdown(link.client, SHUT_WR);
        link.clientShut = true;
        link.deadline = std::min(link.deadline, Clock::now() + m_limits.drain);
    }
    if ((link.clientShut && link.clientEnded) || Clock::now() >= link.deadline)
        link.done = true;
}

void WebSocketFrameGuard::run()
{
    std::vector<pollfd> fds;
    for (;;) {
        ++m_passes;
        fds.clear();
        fds.push_back({m_wake, POLLIN, 0});
        if (m_listen < 0 && !openPort()) {
            if (::poll(fds.data(), 1, 1000) > 0)
                return;
            continue;
        }
        fds.push_back({m_listen, POLLIN, 0});
        int timeout = -1;
        const auto now = Clock::now();
        for (Link &link : m_links) {
            short client = 0;
            short inner = 0;
            // The client is read once the library took its last piece; after the end only to
            // drop what it still sends.
            if (!link.clientEnded && (link.innerEnd || !link.innerOpen() || link.toInner.empty()))
                client |= POLLIN;
            if (link.clientPending())
                client |= POLLOUT;
            if (link.innerOpen()) {
                if (!link.clientPending())
                    inner |= POLLIN;
                if (link.innerSendable() > 0)
                    inner |= POLLOUT;
            }
            fds.push_back({link.client, client, 0});
            fds.push_back({link.inner, inner, 0}); // a negative descriptor is skipped
            if (link.deadline != Clock::time_point::max()) {
                const long long left = std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(link.deadline - now).count() + 1);
                const int wait = int(std::min<long long>(left, 60000));
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
            }
        }
        fds.push_back({m_settled, POLLIN, 0});
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (fds.back().revents & POLLIN) {
            uint64_t count = 0;
            (void)!::read(m_settled, &count, sizeof count);
            std::vector<int> settled;
            {
                std::lock_guard<std::mutex> lock(m_settledMutex);
                settled.swap(m_settledFds);
            }
            for (Link &link : m_links) {
                if (link.settling && std::find(settled.begin(), settled.end(), link.libraryFd) != settled.end())
                    link.settled = true;
            }
        }
        size_t at = 2;
        for (Link &link : m_links) {
            serve(link, fds[at].revents, fds[at + 1].revents);
            at += 2;
        }
        for (auto it = m_links.begin(); it != m_links.end();) {
            if (!it->done) {
                ++it;
                continue;
            }
            closeFd(it->client);
            closeFd(it->inner);
            it = m_links.erase(it);
        }
        m_connections = m_links.size();
        if (fds[1].revents & POLLIN)
            accept();
    }
}

} // namespace managers
