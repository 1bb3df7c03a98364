#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace managers {

// Stands between the maintenance port and the websocket library. It listens on the port,
// accepts each client, hands the library one end of a socket pair in its place and passes the
// bytes both ways, reading the client's frames before the library sees them. Every frame that
// breaks RFC 6455 fails the connection here, with the close frame that says why (1009 message
// too big, 1007 a close reason that is no UTF-8, 1002 any other protocol error), so the library
// never fails a connection itself: it would drop the requests it has not answered yet, and it
// ends some of these frames without a close frame at all.
//
// What came before the broken frame is still served: the library is handed it, in whole frames,
// then sees the client's end, and the close frame follows the library's last answer (the 101,
// a pong, a reply). Where the library answers later (a request served on another thread), its
// owner is told through settle, and the library is handed one more message after the client's
// frames, the marker settle names: once the owner has read it and answered all before it, it
// calls endLibraryInput and the library sees the end. A library ends a connection, and drops
// what it has not answered, as soon as it reads the end.
//
// The client's own close frame ends the connection the same way: the library never sees it (it
// would answer it at once and drop the requests before it), and the guard's close frame, with
// the client's status, follows the answers to all the client sent before it. Only a close frame
// that answers one of the library's goes to the library.
//
// The library's replies go to the client in whole frames, so a close frame of the guard never
// lands inside one. What the client sends is read only while the library has taken the last
// piece: a client that floods a server which does not read it is held back by its own
// connection.
//
// The guard holds a bounded number of connections: one over the limit is closed at once. A
// client whose upgrade is not answered within the handshake time, and an ending connection
// whose client takes nothing of what waits for it within the drain time, is closed.
//
// Threads: the guard runs its own thread; adopt is called on it with the library's end of each
// new pair and must hand it over to the library's service thread.
class WebSocketFrameGuard
{
public:
    using Adopt = std::function<void(int fd)>;
    using Listening = std::function<void(uint16_t port)>;
    // An ending connection's library end (the descriptor adopt was given) is handed all that
    // came before the broken frame or the client's close frame and then one binary message
    // whose payload is marker; endLibraryInput with it lets the library see the end. Told before
    // the marker is sent; clientClosed: the client's close frame ends it, not a broken frame.
    using Settle = std::function<void(int libraryFd, const std::vector<uint8_t> &marker, bool clientClosed)>;

    struct Limits
    {
        // Connections held at once, the one served and those still starting or ending.
        size_t connections = 16;
        // From the accept to the library's answer to the upgrade request.
        std::chrono::milliseconds handshake{10000};
        // After a failure or the client's close frame, the longest an answer of the library's
        // waits for the client to take a piece of it (while the library works on, no time
        // runs); from the library's end, until the connection is closed whatever is still
        // unsent. The client is read and dropped meanwhile, as a socket closed with unread bytes
        // would be reset and the client lose the close frame.
        std::chrono::milliseconds drain{5000};
        // The longest message (the payloads of its frames together) the client may send;
        // a frame that makes it longer fails the connection with 1009. 0: no limit.
        uint64_t message = 0;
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
    // connection fails with at the first frame that breaks the protocol (0: none yet).
    // Public for its tests.
    class ClientStream
    {
    public:
        explicit ClientStream(uint64_t messageLimit = 0)
            : m_messageLimit(messageLimit)
        {
        }
        // Appends to out what of data the library may see now: the upgrade request, and the
        // client's frames once each header has been read and found sound, so the library never
        // holds the start of a frame that will not come. At the first frame that breaks the
        // protocol failure() tells why and nothing more goes on. A sound close frame is read
        // whole and kept back (closed() tells it came); it and what follows it are dropped.
        void take(const uint8_t *data, size_t size, std::vector<uint8_t> &out);
        uint16_t failure() const { return m_failure; }
        // Whether the client's close frame has come, its status (0: it carried none) and the
        // frame as the client sent it.
        bool closed() const { return m_state == State::Closed; }
        uint16_t closeStatus() const { return m_closeStatus; }
        const std::vector<uint8_t> &closeFrame() const { return m_closeFrame; }
        // Whether a message the client began in pieces is still open (its last frame to come).
        bool messageOpen() const { return m_messageOpen; }
        // Whether the upgrade request is still being read, and its bytes so far.
        bool inRequest() const { return m_state == State::Request; }
        uint64_t requestSize() const { return m_requestSize; }

    private:
        enum class State { Request, Header, Payload, Closed };
        // Checks the header held so far; false once it is broken (m_failure set).
        bool checkHeader();
        // Checks a whole close frame held in m_held.
        bool checkClose();
        bool fail(uint16_t status);

        uint64_t m_messageLimit;
        State m_state = State::Request;
        uint64_t m_requestSize = 0;
        int m_requestEnd = 0; // bytes of "\r\n\r\n" matched so far
        std::vector<uint8_t> m_held; // the current frame's header (a close frame: all of it)
        size_t m_headerSize = 0; // 0 while not known
        uint64_t m_payload = 0; // payload bytes of the current frame still to pass
        bool m_messageOpen = false;
        uint64_t m_messageBytes = 0;
        uint16_t m_failure = 0;
        uint16_t m_closeStatus = 0;
        std::vector<uint8_t> m_closeFrame;
    };

private:
    struct Link;
    void run();
    bool openPort();
    void accept();
    void serve(Link &link, short clientEvents, short innerEvents);
    // Ends a connection once what came before is answered, with a close frame of status (0:
    // one without a status); clientClosed: in answer to the client's close frame.
    void endAfterServed(Link &link, uint16_t status, bool clientClosed);
    void takeLibraryBytes(Link &link, const uint8_t *data, size_t size);
    void libraryEnded(Link &link);
    void keepDraining(Link &link);

    const uint16_t m_port;
    const Adopt m_adopt;
    const Listening m_listening;
    const Limits m_limits;
    const Settle m_settle;
    std::mt19937_64 m_random; // markers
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
