#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace managers {

// Stands between the maintenance port and the websocket library. It listens on the port,
// accepts each client, hands the library one end of a socket pair in its place and passes the
// bytes both ways, reading the client's frame headers before the library sees them. The library
// ends a frame that announces 2^63 bytes or more, and a control frame of more than 125 bytes,
// without the close frame RFC 6455 asks for, and serves unmasked client frames, which the RFC
// (5.1) has the server fail: the guard fails such a connection itself, with the close frame that
// says why (1009 message too big, 1002 protocol error). What came before the broken frame is
// still served: the library is handed it and then sees the client's end, and the close frame
// follows the library's last answer (the 101, a pong, a reply). Where the library answers later
// (a request served on another thread), its owner is told through settle and the library sees
// the end only once the owner calls endLibraryInput: a library ends a connection, and drops what
// it has not answered, as soon as it reads the end.
//
// The library's replies go to the client in whole frames, so a close frame of the guard never
// lands inside one. What the client sends is read only while the library has taken the last
// piece: a client that floods a server which does not read it is held back by its own
// connection.
//
// The guard holds a bounded number of connections: one over the limit is closed at once. A
// client whose upgrade is not answered within the handshake time, and a connection still
// ending (failed, or ended by the library) after the drain time, is closed.
//
// Threads: the guard runs its own thread; adopt is called on it with the library's end of each
// new pair and must hand it over to the library's service thread.
class WebSocketFrameGuard
{
public:
    using Adopt = std::function<void(int fd)>;
    using Listening = std::function<void(uint16_t port)>;
    // A failing connection's library end (the descriptor adopt was given) has been handed all
    // that came before the broken frame; endLibraryInput with it lets the library see the end.
    using Settle = std::function<void(int libraryFd)>;

    struct Limits
    {
        // Connections held at once, the one served and those still starting or ending.
        size_t connections = 16;
        // From the accept to the library's answer to the upgrade request.
        std::chrono::milliseconds handshake{10000};
        // From a failure, or from the library's end, until the connection is closed whatever
        // is still unsent: the client is read and dropped meanwhile, as a socket closed with
        // unread bytes would be reset and the client lose the close frame.
        std::chrono::milliseconds drain{5000};
    };

    // Starts listening on port (trying again every second while it is taken, named once on
    // the console); listening is told the port once it is open. These and settle run on the
    // guard's thread. Without settle the library sees a failing connection's end at once.
    WebSocketFrameGuard(uint16_t port, Adopt adopt, Listening listening, Limits limits, Settle settle);
    WebSocketFrameGuard(uint16_t port, Adopt adopt, Listening listening, Limits limits)
        : WebSocketFrameGuard(port, std::move(adopt), std::move(listening), limits, Settle())
    {
    }
    WebSocketFrameGuard(uint16_t port, Adopt adopt, Listening listening)
        : WebSocketFrameGuard(port, std::move(adopt), std::move(listening), Limits())
    {
    }
    // Stops the thread and closes every connection it holds.
    ~WebSocketFrameGuard();

    WebSocketFrameGuard(const WebSocketFrameGuard &) = delete;
    WebSocketFrameGuard &operator=(const WebSocketFrameGuard &) = delete;

    // The library has answered all a failing connection's library end was handed (see Settle):
    // it is shown the end now. Any thread; nothing for a descriptor no connection waits with.
    void endLibraryInput(int libraryFd);

    // The connections held and the passes of the thread's loop so far (any thread; for tests).
    size_t connections() const { return m_connections.load(); }
    uint64_t passes() const { return m_passes.load(); }

    // Reads a client's bytes: what of them the library may see, and the close status the
    // connection fails with at the first frame header that breaks the protocol (0: none yet).
    // Public for its tests.
    class ClientStream
    {
    public:
        // The number of bytes of data (from the start) before the frame whose header breaks the
        // protocol (all of them while none does; 0 when that frame began in an earlier piece);
        // failure() then tells why, and the connection fails: nothing more of it goes on.
        size_t take(const uint8_t *data, size_t size);
        uint16_t failure() const { return m_failure; }

    private:
        enum class State { Request, Opcode, Length, ExtendedLength, Mask, Payload };
        bool step(uint8_t byte);
        bool inRequest() const { return m_state == State::Request; }

        State m_state = State::Request;
        int m_requestEnd = 0; // bytes of "\r\n\r\n" matched so far
        uint8_t m_opcode = 0;
        int m_left = 0; // bytes left of the extended length or of the mask
        uint64_t m_payload = 0;
        uint16_t m_failure = 0;
    };

private:
    struct Link;
    void run();
    bool openPort();
    void accept();
    void serve(Link &link, short clientEvents, short innerEvents);
    void fail(Link &link, uint16_t status);
    void takeLibraryBytes(Link &link, const uint8_t *data, size_t size);
    void libraryEnded(Link &link);

    const uint16_t m_port;
    const Adopt m_adopt;
    const Listening m_listening;
    const Limits m_limits;
    const Settle m_settle;
    std::atomic<size_t> m_connections{0};
    std::atomic<uint64_t> m_passes{0};
    int m_listen = -1;
    int m_wake = -1; // an eventfd that ends the thread
    int m_settled = -1; // an eventfd that tells of endLibraryInput calls
    std::mutex m_settledMutex;
    std::vector<int> m_settledFds;
    bool m_portReported = false;
    std::list<Link> m_links;
    std::thread m_thread;
};

} // namespace managers
