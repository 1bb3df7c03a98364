#include "maintenance/WebSocketServet.h"

#include "Util/Cbor/CborCodec.h"
#include "maintenance/Maintenance.h"
#include "maintenance/MaintenanceProtocol.h"

#include <libwebsockets.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace managers {

const char WebSocketServet::kProtocolName[] = "velmor-cbor";

namespace {
// One client per process, whatever server object served it.
std::atomic<bool> g_clientConnected{false};

// How long the loop waits before trying again to open a port that was taken.
constexpr auto kListenRetry = std::chrono::milliseconds(1000);

int protocolCallback(lws *wsi, enum lws_callback_reasons reason, void *user, void *in, size_t len)
{
    return WebSocketServet::callback(wsi, int(reason), user, in, len);
}

// The library's own lines while this thread opens the port: a taken port would print its bind
// error at every retry, so the server says it once in its own words instead.
thread_local bool t_openingPort = false;

void emitLibraryLog(int level, const char *line)
{
    if (!t_openingPort)
        lwsl_emit_stderr(level, line);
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

void WebSocketServet::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopRequested = true;
        if (lws_context *context = m_context.load())
            lws_cancel_service(context);
    }
    m_stopCondition.notify_all();
}

std::shared_ptr<wrapper::Obj> WebSocketServet::pendingReply() const
{
    std::lock_guard<std::mutex> lock(m_replyMutex);
    return m_pendingReply;
}

void WebSocketServet::onSendData(std::shared_ptr<wrapper::Obj> dataList)
{
    {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        m_pendingReply = std::move(dataList);
        m_replyWritten = false;
    }
    if (QThread::currentThreadId() == m_serviceThread.load()) {
        if (m_vhost && m_protocol)
            lws_callback_on_writable_all_protocol_vhost(m_vhost, m_protocol);
        return;
    }
    // Other threads only wake the loop; it asks for the writeable callback itself.
    m_writeRequested = true;
    std::lock_guard<std::mutex> lock(m_stopMutex);
    if (lws_context *context = m_context.load())
        lws_cancel_service(context);
}

void WebSocketServet::run()
{
    m_serviceThread = QThread::currentThreadId();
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

    lws_set_log_level(LLL_ERR, &emitLibraryLog);

    lws_context_creation_info contextInfo;
    std::memset(&contextInfo, 0, sizeof contextInfo);
    contextInfo.port = port;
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

    lws_context_creation_info vhostInfo;
    std::memset(&vhostInfo, 0, sizeof vhostInfo);
    vhostInfo.port = port;
    vhostInfo.protocols = m_protocols.get();
    vhostInfo.user = this;

    bool portReported = false;
    while (!m_stopRequested) {
        if (!m_vhost) {
            // The port may still be held by an earlier program; keep trying until it is free.
            t_openingPort = true;
            m_vhost = lws_create_vhost(context, &vhostInfo);
            t_openingPort = false;
            if (!m_vhost) {
                if (!portReported) {
                    portReported = true;
                    std::fprintf(stderr,
                                 "QOVII_Linux_App: maintenance server: port %u cannot be opened (taken?); "
                                 "trying again quietly every second (QOVII_MAINTENANCE_PORT chooses another port)\n",
                                 unsigned(port));
                }
                std::unique_lock<std::mutex> lock(m_stopMutex);
                m_stopCondition.wait_for(lock, kListenRetry, [this] { return m_stopRequested.load(); });
                continue;
            }
            m_protocol = lws_vhost_name_to_protocol(m_vhost, kProtocolName);
            m_port = uint16_t(lws_get_vhost_listen_port(m_vhost));
        }
        lws_service(context, 0);
    }

    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_context = nullptr;
    }
    lws_context_destroy(context);
    m_vhost = nullptr;
    m_protocol = nullptr;
    m_port = 0;
    if (m_client) {
        m_client = nullptr;
        g_clientConnected = false;
    }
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
        if (!g_clientConnected.compare_exchange_strong(expected, true))
            return -1; // a second client is refused
        m_client = wsi;
        m_skippingMessage = false;
        Maintenance::getInstance()->onConnection(this);
        return 0;
    }
    case LWS_CALLBACK_CLOSED:
        // Only the accepted client's end clears its state; a refused one was never ours.
        if (wsi != m_client)
            return 0;
        m_client = nullptr;
        g_clientConnected = false;
        Maintenance::getInstance()->onDisconnect();
        return 0;
    case LWS_CALLBACK_RECEIVE:
        if (wsi == m_client)
            receive(wsi, in, len);
        return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
        if (wsi == m_client)
            writePending(wsi);
        return 0;
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
        if (m_writeRequested.exchange(false) && m_vhost && m_protocol)
            lws_callback_on_writable_all_protocol_vhost(m_vhost, m_protocol);
        return 0;
    case LWS_CALLBACK_GET_THREAD_ID:
        return int(uintptr_t(pthread_self()));
    default:
        return 0;
    }
}

void WebSocketServet::receive(lws *wsi, const void *in, size_t len)
{
    // Messages are not reassembled: every piece of a message that came in more than one piece
    // (several frames, or a frame larger than the receive buffer) is dropped, the last included.
    const bool whole = lws_is_first_fragment(wsi) && lws_is_final_fragment(wsi)
                       && lws_remaining_packet_payload(wsi) == 0;
    if (m_skippingMessage || !whole) {
        m_skippingMessage = !(lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0);
        return;
    }
    std::shared_ptr<wrapper::List> request =
        maintenance::decodeRequest(static_cast<const uint8_t *>(in), len);
    if (!request)
        return;
    Maintenance::getInstance()->onData(this, request);
}

void WebSocketServet::writePending(lws *wsi)
{
    std::shared_ptr<wrapper::Obj> reply;
    {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        if (m_replyWritten || !m_pendingReply)
            return;
        m_replyWritten = true;
        reply = m_pendingReply;
    }
    if (reply->getCode() == wrapper::CBOR_NODE_LIST
        && static_cast<wrapper::List &>(*reply).children.empty())
        return;
    uint8_t *encoded = nullptr;
    const uint32_t length = wrapper::encodeCbor(reply, &encoded);
    // A reply too large to encode goes out as an empty message.
    std::vector<unsigned char> frame(LWS_PRE + length);
    if (length)
        std::memcpy(frame.data() + LWS_PRE, encoded, length);
    delete[] encoded;
    lws_write(wsi, frame.data() + LWS_PRE, length, LWS_WRITE_BINARY);
}

} // namespace managers
