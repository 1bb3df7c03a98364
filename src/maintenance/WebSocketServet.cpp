#include "maintenance/WebSocketServet.h"

#include "app/TestHolds.h"

#include "Util/Cbor/CborCodec.h"
#include "maintenance/Maintenance.h"
#include "maintenance/MaintenanceFolder.h"
#include "maintenance/MaintenanceProtocol.h"

#include <libwebsockets.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace managers {

const char WebSocketServet::kProtocolName[] = "velmor-cbor";

namespace {
// One client per process, whatever server object served it.
std::atomic<bool> g_clientConnected{false};

int protocolCallback(lws *wsi, enum lws_callback_reasons reason, void *user, void *in, size_t len)
{
    return WebSocketServet::callback(wsi, int(reason), user, in, len);
}

// A number of seconds from the environment, at least minimum; else the default.
uint16_t secondsFromEnvironment(const char *name, uint16_t minimum, uint16_t fallback)
{
    const QByteArray text = qgetenv(name).trimmed();
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    return ok && value >= minimum && value <= 65535 ? uint16_t(value) : fallback;
}
} // namespace

WebSocketServet::WebSocketServet(QObject *parent)
    : QThread(parent)
{
}

WebSocketServet::~WebSocketServet()
{
    stop();
    wait();
}

uint16_t WebSocketServet::configuredPort()
{
    const QByteArray text = qgetenv("QOVII_MAINTENANCE_PORT").trimmed();
    if (text.isEmpty())
        return kDefaultPort;
    bool ok = false;
    const uint value = text.toUInt(&ok, 10); // QByteArray parses in the C locale
    return ok && value >= 1 && value <= 65535 ? uint16_t(value) : kDefaultPort;
}

bool WebSocketServet::clientConnected()
{
    return g_clientConnected.load();
}

uint16_t WebSocketServet::pingSeconds()
{
    return secondsFromEnvironment("QOVII_MAINTENANCE_PING_SECONDS", 1, kPingSeconds);
}

uint16_t WebSocketServet::hangupSeconds()
{
    const uint16_t ping = pingSeconds();
    const uint16_t hangup = secondsFromEnvironment("QOVII_MAINTENANCE_HANGUP_SECONDS", 1, kHangupSeconds);
    // The client is given the time to answer a ping before it is dropped.
    return hangup > ping ? hangup : uint16_t(std::min<int>(65535, ping + (kHangupSeconds - kPingSeconds)));
}

void WebSocketServet::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopRequested = true;
        if (lws_context *context = m_context.load())
            lws_cancel_service(context);
    }
}

void WebSocketServet::onSendData(std::shared_ptr<wrapper::Obj> dataList)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Nobody to write to, or the answer to a request of a client that has gone.
        if (m_connection == 0)
            return;
        if (m_jobRunning && std::this_thread::get_id() == m_requestThread
            && m_runningConnection != m_connection)
            return;
        m_replies.push_back(std::move(dataList));
    }
    wake();
}

void WebSocketServet::wake()
{
    // The loop asks for the writeable callback and looks at the queues itself.
    m_wakeRequested = true;
    std::lock_guard<std::mutex> lock(m_stopMutex);
    if (lws_context *context = m_context.load())
        lws_cancel_service(context);
}

void WebSocketServet::enqueue(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobAdded.notify_one();
}

void WebSocketServet::serveRequests()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_jobAdded.wait(lock, [this] { return m_stopRequests || !m_jobs.empty(); });
            // At the end only the connections' ends are still handled (their files are closed).
            while (m_stopRequests && !m_jobs.empty() && m_jobs.front().kind == Job::Request)
                m_jobs.pop_front();
            if (m_jobs.empty()) {
                if (m_stopRequests)
                    return;
                continue;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_jobRunning = true;
            m_runningConnection = job.connection;
        }
        try {
            Maintenance *handler = Maintenance::getInstance();
            switch (job.kind) {
            case Job::Connected: handler->onConnection(this); break;
            case Job::Request: handler->onData(this, job.request); break;
            case Job::Settle: {
                // Every request before the marker has been handled and its reply handed in.
                std::lock_guard<std::mutex> lock(m_queueMutex);
                m_settled.push_back(job.libraryFd);
                break;
            }
            case Job::Closed: handler->onDisconnect(); break;
            }
        } catch (...) {
            // A failing job gets no reply; the next one is served.
        }
        job.request.reset();
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_jobRunning = false;
        }
        wake(); // the queue has room again
    }
}

void WebSocketServet::updateReading()
{
    if (!m_client)
        return;
    size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        queued = queuedLocked();
    }
    if (!m_readingPaused && queued >= kQueueLimit) {
        m_readingPaused = true;
        lws_rx_flow_control(m_client, 0);
    } else if (m_readingPaused && queued < kQueueLimit) {
        m_readingPaused = false;
        lws_rx_flow_control(m_client, 1);
    }
}

void WebSocketServet::run()
{
    // Test hook: a server still starting when the program ends keeps its stop waiting.
    testholds::holdHere("maintenance-server");
    // Before the first client: the files requests work in this folder. A folder that cannot be
    // made is named once with the others at start; its requests answer their own errors.
    maintenance::makeMaintenanceFolder();
    const uint16_t port = configuredPort();
    m_protocolName = kProtocolName;
    m_protocols.reset(new lws_protocols[2]);
    std::memset(m_protocols.get(), 0, sizeof(lws_protocols) * 2);
    m_protocols[0].name = m_protocolName.c_str();
    m_protocols[0].callback = &protocolCallback;
    m_protocols[0].per_session_data_size = 0;
    m_protocols[0].rx_buffer_size = 0;
    m_protocols[0].id = 1;
    m_protocols[0].user = this;
    m_protocols[0].tx_packet_size = 0;

    lws_set_log_level(LLL_ERR, &lwsl_emit_stderr);

    lws_context_creation_info contextInfo;
    std::memset(&contextInfo, 0, sizeof contextInfo);
    contextInfo.port = CONTEXT_PORT_NO_LISTEN_SERVER;
    contextInfo.protocols = m_protocols.get();
    contextInfo.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
    contextInfo.user = this;
    contextInfo.pt_serv_buf_size = maintenance::kMaxMessageSize;
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        if (m_stopRequested)
            return;
        m_context = lws_create_context(&contextInfo);
    }
    lws_context *context = m_context.load();
    if (!context)
        return;

    // A client that stays silent is pinged, and dropped when even the ping goes unanswered.
    lws_retry_bo_t idlePolicy;
    std::memset(&idlePolicy, 0, sizeof idlePolicy);
    idlePolicy.secs_since_valid_ping = pingSeconds();
    idlePolicy.secs_since_valid_hangup = hangupSeconds();

    lws_context_creation_info vhostInfo;
    std::memset(&vhostInfo, 0, sizeof vhostInfo);
    // The guard listens and hands each client over (see WebSocketFrameGuard).
    vhostInfo.port = CONTEXT_PORT_NO_LISTEN_SERVER;
    vhostInfo.protocols = m_protocols.get();
    vhostInfo.user = this;
    vhostInfo.retry_and_idle_policy = &idlePolicy;

    // The handler belongs to this thread, as the one that serves its requests is no QThread.
    Maintenance::getInstance();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stopRequests = false;
    }
    std::thread requests([this] { serveRequests(); });
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_requestThread = requests.get_id();
    }
    pthread_setname_np(requests.native_handle(), "MaintenanceApi");

    m_vhost = lws_create_vhost(context, &vhostInfo);
    if (m_vhost) {
        m_protocol = lws_vhost_name_to_protocol(m_vhost, kProtocolName);
        WebSocketFrameGuard::Limits limits;
        limits.message = maintenance::kMaxMessageSize;
        m_guard = std::make_unique<WebSocketFrameGuard>(
            port,
            [this](int fd) {
                {
                    std::lock_guard<std::mutex> lock(m_adoptMutex);
                    m_adoptions.push_back(fd);
                    // A marker the library never read (it had closed the connection first)
                    // belonged to an earlier connection under this descriptor number.
                    m_settling.erase(std::remove_if(m_settling.begin(), m_settling.end(),
                                                    [fd](const Settling &settling) { return settling.fd == fd; }),
                                     m_settling.end());
                }
                wake();
            },
            [this](uint16_t listening) { m_port = listening; }, limits,
            [this](int fd, const std::vector<uint8_t> &marker, bool clientClosed) {
                {
                    std::lock_guard<std::mutex> lock(m_adoptMutex);
                    m_settling.push_back(Settling{fd, marker});
                }
                ++(clientClosed ? m_clientCloses : m_failedConnections);
            });
    }
    while (m_vhost && !m_stopRequested) {
        lws_service(context, 0);
        endFailingConnection();
        settleEndingInputs();
    }
    m_guard.reset();
    {
        std::lock_guard<std::mutex> lock(m_adoptMutex);
        for (int fd : m_adoptions)
            ::close(fd);
        m_adoptions.clear();
        m_settling.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_settled.clear();
    }

    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_context = nullptr;
    }
    lws_context_destroy(context);
    m_vhost = nullptr;
    m_protocol = nullptr;
    m_port = 0;
    m_failing = nullptr;
    if (m_client)
        closeClient();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stopRequests = true;
    }
    m_jobAdded.notify_one();
    requests.join();
}

int WebSocketServet::callback(lws *wsi, int reason, void *user, void *in, size_t len)
{
    (void)user;
    auto *server = static_cast<WebSocketServet *>(lws_context_user(lws_get_context(wsi)));
    if (!server)
        return 0;
    return server->handle(wsi, reason, in, len);
}

int WebSocketServet::handle(lws *wsi, int reason, void *in, size_t len)
{
    switch (reason) {
    case LWS_CALLBACK_ESTABLISHED: {
        bool expected = false;
        if (!g_clientConnected.compare_exchange_strong(expected, true)) {
            // A second client is closed with a status that says why (1013, try again later):
            // the library sends the close frame when the writeable callback ends the connection.
            static const char kBusy[] = "another client is served";
            lws_close_reason(wsi, lws_close_status(kTryAgainLater),
                             reinterpret_cast<unsigned char *>(const_cast<char *>(kBusy)), sizeof kBusy - 1);
            m_refused.push_back(wsi);
            lws_callback_on_writable(wsi);
            return 0;
        }
        m_client = wsi;
        m_readingPaused = false;
        m_skippingMessage = false;
        m_frame.clear();
        uint64_t connection = 0;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            connection = m_connection = ++m_lastConnection;
            m_replies.clear();
        }
        enqueue(Job{Job::Connected, connection, nullptr});
        return 0;
    }
    case LWS_CALLBACK_CLOSED:
        // Only the accepted client's end clears its state; a refused one was never ours.
        if (wsi == m_client)
            closeClient();
        if (wsi == m_failing)
            m_failing = nullptr;
        {
            // A connection that ended before its marker came (a refused upgrade, a second
            // client) waits for nothing more.
            const int fd = int(lws_get_socket_fd(wsi));
            std::lock_guard<std::mutex> lock(m_adoptMutex);
            m_settling.erase(std::remove_if(m_settling.begin(), m_settling.end(),
                                            [fd](const Settling &settling) { return settling.fd == fd; }),
                             m_settling.end());
        }
        m_refused.erase(std::remove(m_refused.begin(), m_refused.end(), wsi), m_refused.end());
        return 0;
    case LWS_CALLBACK_RECEIVE:
        if (wsi != m_client)
            return 0;
        lws_validity_confirmed(wsi); // it is there: no ping needed yet
        return receive(wsi, in, len) ? 0 : -1; // -1: the library closes the connection
    case LWS_CALLBACK_SERVER_WRITEABLE:
        if (wsi == m_client)
            writePending(wsi);
        // A refused client: -1 has the library send its close frame.
        return std::find(m_refused.begin(), m_refused.end(), wsi) != m_refused.end() ? -1 : 0;
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
        std::vector<int> adoptions;
        {
            std::lock_guard<std::mutex> lock(m_adoptMutex);
            adoptions.swap(m_adoptions);
        }
        for (int fd : adoptions) {
            if (!lws_adopt_socket_vhost(m_vhost, fd))
                ::close(fd);
        }
        if (m_wakeRequested.exchange(false) && m_client) {
            updateReading();
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (!m_replies.empty())
                lws_callback_on_writable(m_client);
        }
        return 0;
    }
    case LWS_CALLBACK_GET_THREAD_ID:
        return int(uintptr_t(pthread_self()));
    default:
        return 0;
    }
}

void WebSocketServet::closeClient()
{
    uint64_t connection = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        connection = m_connection;
        m_connection = 0;
        m_replies.clear();
        // Its requests not yet begun are dropped; its end comes after the one that runs.
        for (auto it = m_jobs.begin(); it != m_jobs.end();)
            it = it->kind == Job::Request && it->connection == connection ? m_jobs.erase(it) : it + 1;
    }
    m_client = nullptr;
    m_readingPaused = false;
    g_clientConnected = false;
    enqueue(Job{Job::Closed, connection, nullptr});
}

bool WebSocketServet::receive(lws *wsi, const void *in, size_t len)
{
    // The guard refuses a message longer than any request as soon as its frame header
    // announces it; what comes here fits.
    if (lws_is_first_fragment(wsi)) {
        m_skippingMessage = false;
        m_frame.clear();
    }
    const size_t remaining = lws_remaining_packet_payload(wsi);

    // A message sent in several frames is not reassembled: all of it is dropped.
    if (m_skippingMessage) {
        m_skippingMessage = !lws_is_final_fragment(wsi);
        return true;
    }
    // One frame may reach us in pieces (as the bytes arrive from the network): collect them.
    const auto *bytes = static_cast<const uint8_t *>(in);
    if (remaining > 0 || !m_frame.empty())
        m_frame.insert(m_frame.end(), bytes, bytes + len);
    if (remaining > 0)
        return true;
    if (!lws_is_final_fragment(wsi)) {
        m_skippingMessage = true;
        m_frame.clear();
        return true;
    }
    const uint8_t *message = m_frame.empty() ? bytes : m_frame.data();
    const size_t size = m_frame.empty() ? len : m_frame.size();
    uint64_t connection = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        connection = m_connection;
    }
    // The guard's marker is handled after every request before it.
    const bool marker = isSettleMarker(wsi, message, size);
    std::shared_ptr<wrapper::List> request = marker ? nullptr : maintenance::decodeRequest(message, size);
    m_frame.clear();
    if (marker)
        enqueue(Job{Job::Settle, connection, nullptr, int(lws_get_socket_fd(wsi))});
    if (request) {
        enqueue(Job{Job::Request, connection, std::move(request)});
        updateReading();
    }
    return true;
}

bool WebSocketServet::isSettleMarker(lws *wsi, const uint8_t *data, size_t size)
{
    const int fd = int(lws_get_socket_fd(wsi));
    std::lock_guard<std::mutex> lock(m_adoptMutex);
    const auto it = std::find_if(m_settling.begin(), m_settling.end(), [&](const Settling &settling) {
        return settling.fd == fd && settling.marker.size() == size
            && std::equal(settling.marker.begin(), settling.marker.end(), data);
    });
    if (it == m_settling.end())
        return false;
    m_settling.erase(it);
    return true;
}

void WebSocketServet::endFailingConnection()
{
    // A close reason is set only when the library fails the connection on its own (the guard
    // screens the client's frames first, so none it knows of reaches the library). The library sends
    // the close frame in its next pass and then waits for the client to answer it. A failed
    // connection is not kept meanwhile: its place is free at once, and once that pass is over
    // the socket is shut for sending, so the client sees the end right after the close frame.
    // The library still reads and drops what the client sends until the client closes: a
    // socket closed with unread bytes would be reset, and the client lose the close frame.
    if (m_failing) {
        ::shutdown(lws_get_socket_fd(m_failing), SHUT_WR);
        m_failing = nullptr;
    }
    if (m_client && lws_get_close_length(m_client) > 0) {
        m_failing = m_client;
        if (m_readingPaused)
            lws_rx_flow_control(m_failing, 1);
        closeClient();
    }
}

void WebSocketServet::settleEndingInputs()
{
    // The guard holds back the end of a connection it ends until what came before the broken
    // frame or the client's close frame is answered: the library drops a connection's requests
    // and replies as soon as it reads its end. The request thread has handled the guard's
    // marker, so every request before it has handed in its reply; once those have gone out the
    // library may see the end. Looked at after each pass of the loop; each reply and each write
    // wakes it.
    // The served client's place is free before the library sees the end: the guard's close
    // frame follows the library's end, and a client that connects again as soon as it has that
    // frame must find the place free.
    std::vector<int> settled;
    bool servedEnds = false;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_settled.empty())
            return;
        const int client = m_client ? int(lws_get_socket_fd(m_client)) : -1;
        const bool writing = !m_replies.empty() || (m_client && lws_partial_buffered(m_client));
        for (auto it = m_settled.begin(); it != m_settled.end();) {
            if (*it == client && writing) {
                ++it;
                continue;
            }
            servedEnds = servedEnds || *it == client;
            settled.push_back(*it);
            it = m_settled.erase(it);
        }
    }
    if (servedEnds)
        closeClient();
    for (int fd : settled)
        m_guard->endLibraryInput(fd);
}

void WebSocketServet::writePending(lws *wsi)
{
    // One message per writeable callback; the library buffers what the socket does not take
    // and calls again only once that has gone out.
    std::shared_ptr<wrapper::Obj> reply;
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_replies.empty())
            return;
        reply = std::move(m_replies.front());
        m_replies.pop_front();
        more = !m_replies.empty();
    }
    updateReading();
    if (more)
        lws_callback_on_writable(wsi);
    if (!reply || (reply->getCode() == wrapper::CBOR_NODE_LIST
                   && static_cast<wrapper::List &>(*reply).children.empty()))
        return;
    uint8_t *encoded = nullptr;
    uint32_t length = wrapper::encodeCbor(reply, &encoded);
    if (length == 0) {
        // The handler answers a reply too large for one message with its request's error; one
        // that slips through still gets an error the client can decode, never an empty message.
        delete[] encoded;
        encoded = nullptr;
        length = wrapper::encodeCbor(
            maintenance::makeError(maintenance::ErrorInternal,
                                   maintenance::listOf({maintenance::textNode("Internal error"),
                                                        maintenance::textNode("The reply does not fit into one message")})),
            &encoded);
    }
    std::vector<unsigned char> frame(LWS_PRE + length);
    if (length)
        std::memcpy(frame.data() + LWS_PRE, encoded, length);
    delete[] encoded;
    lws_write(wsi, frame.data() + LWS_PRE, length, LWS_WRITE_BINARY);
}

} // namespace managers
