#pragma once

#include "Util/Cbor/List.h"
#include "Util/Cbor/Obj.h"
#include "maintenance/WebSocketFrameGuard.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>
#include <string>
#include <thread>

struct lws;
struct lws_context;
struct lws_vhost;
struct lws_protocols;

namespace managers {

// The maintenance websocket server: its thread runs the websocket service loop on TCP port 8081
// (QOVII_MAINTENANCE_PORT overrides it) with the one sub-protocol "velmor-cbor" and serves one
// client at a time (one more is closed right after the upgrade with the status 1013, try again
// later). Each binary message carries one CBOR array; replies are written back as one
// binary message each.
//
// The requests of a connection are handled one after the other, in the order they arrived, on
// the server's request thread, and every reply is written, in the order it was handed in. A
// client that sends requests faster than it takes the replies is not read from while
// kQueueLimit requests and replies are waiting, so it cannot make the server hold more. A
// client that stays silent is pinged after kPingSeconds (QOVII_MAINTENANCE_PING_SECONDS) and
// dropped when nothing, not even the answer to the ping, has come from it for kHangupSeconds
// (QOVII_MAINTENANCE_HANGUP_SECONDS): a client that vanished does not hold the one slot.
//
// There is no login: any client that reaches the port is served.
//
// Threads: the object lives on the GUI thread, the service loop, the callback and every write
// run on the server thread, the request handler on the request thread. The port itself is held
// by a WebSocketFrameGuard on a thread of its own, which hands each client to the service loop. onSendData may be called
// from any thread: the reply is queued under a mutex and the loop is woken with the library's
// cancel call, which is the library's only thread-safe entry.
class WebSocketServet : public QThread
{
    Q_OBJECT

public:
    explicit WebSocketServet(QObject *parent = nullptr);
    ~WebSocketServet() override;

    static constexpr uint16_t kDefaultPort = 8081;
    static const char kProtocolName[];
    // Requests and replies of one connection held at most before the server stops reading it.
    static constexpr size_t kQueueLimit = 8;
    static constexpr uint16_t kPingSeconds = 30;
    static constexpr uint16_t kHangupSeconds = 60;
    // The close status of a client that comes while another is served (try again later).
    static constexpr uint16_t kTryAgainLater = 1013;

    // The port this process serves: QOVII_MAINTENANCE_PORT when it holds a port number,
    // else 8081.
    static uint16_t configuredPort();

    // The port the server listens on; 0 until the service loop has it open.
    uint16_t port() const { return m_port.load(); }

    // The connections failed for a frame that breaks the protocol so far, and those the client
    // closed with its close frame (any thread; tests).
    uint64_t failedConnections() const { return m_failedConnections.load(); }
    uint64_t clientCloses() const { return m_clientCloses.load(); }

    // Ends the service loop; the thread then finishes. Any thread.
    void stop();

    // Whether a client is connected (process-wide, one client at a time).
    static bool clientConnected();

    // The seconds of silence before a ping and before the client is dropped: the variables
    // when they hold a number of seconds (at least 1, the hang-up later than the ping), else
    // the defaults.
    static uint16_t pingSeconds();
    static uint16_t hangupSeconds();

    static int callback(lws *wsi, int reason, void *user, void *in, size_t len);

signals:
    void sigWebSocketDataReceived(managers::WebSocketServet *webServer,
                                  std::shared_ptr<wrapper::List> data);

public slots:
    void onSendData(std::shared_ptr<wrapper::Obj> dataList);

protected:
    void run() override;

private:
    int handle(lws *wsi, int reason, void *in, size_t len);
    void writePending(lws *wsi);
    // Takes a piece of a client's message (the guard has refused any message longer than a
    // request); false would have the library close the connection.
    bool receive(lws *wsi, const void *in, size_t len);
    // Ends a connection that is being failed (a broken frame, a message too long) right after
    // its close frame, without waiting for the client's answer; its place is free at once
    // (service thread, after each pass of the loop, outside the library's callbacks).
    void endFailingConnection();
    // Lets the guard show the library the end of a connection it ends once the library has
    // answered what came before the broken frame or the client's close frame (service thread,
    // after each pass of the loop).
    void settleEndingInputs();
    // Whether a message of the client is the guard's marker after a broken frame or the
    // client's close frame (service thread).
    bool isSettleMarker(lws *wsi, const uint8_t *data, size_t size);

    // What the request thread is given, in order: the connection's start, its requests, the
    // guard's marker after a broken frame or the client's close frame, its end.
    struct Job
    {
        enum Kind { Connected, Request, Settle, Closed } kind;
        uint64_t connection;
        std::shared_ptr<wrapper::List> request;
        int libraryFd = -1; // Settle: the connection's library end
    };
    void enqueue(Job job);
    // Lets the service loop look at the queues (any thread).
    void wake();
    // The accepted client's end: its queued requests and unsent replies are dropped.
    void closeClient();
    void serveRequests();
    // Stops or resumes reading the client as its queues fill and empty (service thread).
    void updateReading();
    size_t queuedLocked() const { return m_jobs.size() + (m_jobRunning ? 1 : 0) + m_replies.size(); }

    std::atomic<lws_context *> m_context{nullptr};
    lws_vhost *m_vhost = nullptr;
    const lws_protocols *m_protocol = nullptr;
    std::unique_ptr<lws_protocols[]> m_protocols;
    std::string m_protocolName;
    std::atomic<uint16_t> m_port{0};
    std::atomic<uint64_t> m_failedConnections{0};
    std::atomic<uint64_t> m_clientCloses{0};
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_stopMutex;

    // The queues between the service thread, the request thread and the callers of
    // onSendData, under one mutex. Each connection has its number; a reply handed in while a
    // request of an earlier connection runs is dropped.
    mutable std::mutex m_queueMutex;
    std::condition_variable m_jobAdded;
    std::deque<Job> m_jobs;
    bool m_jobRunning = false;
    uint64_t m_runningConnection = 0;
    std::thread::id m_requestThread;
    bool m_stopRequests = false;
    std::deque<std::shared_ptr<wrapper::Obj>> m_replies;
    uint64_t m_connection = 0; // the current client's number; 0 while none
    uint64_t m_lastConnection = 0;
    std::atomic<bool> m_wakeRequested{false};

    // The one accepted client, whether the rest of a split message is being skipped and the
    // bytes of the current message so far, 0 between messages (service thread only).
    lws *m_client = nullptr;
    // A connection being failed, no longer the client, until its close frame has gone out.
    lws *m_failing = nullptr;
    // Clients refused as another is served, until their close frame has gone out.
    std::vector<lws *> m_refused;
    bool m_readingPaused = false;
    bool m_skippingMessage = false;
    std::vector<uint8_t> m_frame; // the pieces of one frame so far

    // Listens and checks the clients' frame headers before the library reads them; the
    // library's ends of its socket pairs wait here until the service thread adopts them.
    std::unique_ptr<WebSocketFrameGuard> m_guard;
    std::mutex m_adoptMutex;
    std::vector<int> m_adoptions;
    // The library's ends of connections the guard ends and the markers that follow their last
    // frames, until the library has read the marker (m_adoptMutex).
    struct Settling
    {
        int fd;
        std::vector<uint8_t> marker;
    };
    std::vector<Settling> m_settling;
    // The library's ends whose requests before the marker have all been handled (m_queueMutex):
    // once their replies have gone out, the library is shown the end.
    std::vector<int> m_settled;
};

} // namespace managers
