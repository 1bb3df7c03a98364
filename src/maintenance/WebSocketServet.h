#pragma once

#include "Util/Cbor/List.h"
#include "Util/Cbor/Obj.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

struct lws;
struct lws_context;
struct lws_vhost;
struct lws_protocols;

namespace managers {

// The maintenance websocket server: its thread runs the websocket service loop on TCP port 8081
// (QOVII_MAINTENANCE_PORT overrides it) with the one sub-protocol "velmor-cbor" and serves one
// client at a time. Each binary message carries one CBOR array, handed to the request handler
// on this thread; replies are written back as one binary message each.
//
// There is no login: any client that reaches the port is served.
//
// Threads: the object lives on the GUI thread, the service loop, the callback and every write
// run on the server thread. onSendData may be called from any thread: the reply is handed over
// under a mutex (a newer unsent reply replaces an older one) and the loop is woken with the
// library's cancel call, which is the library's only thread-safe entry.
class WebSocketServet : public QThread
{
    Q_OBJECT

public:
    explicit WebSocketServet(QObject *parent = nullptr);
    ~WebSocketServet() override;

    static constexpr uint16_t kDefaultPort = 8081;
    static const char kProtocolName[];

    // The port this process serves: QOVII_MAINTENANCE_PORT when it holds a port number,
    // else 8081.
    static uint16_t configuredPort();

    // The port the server listens on; 0 until the service loop has it open.
    uint16_t port() const { return m_port.load(); }

    // Ends the service loop; the thread then finishes. Any thread.
    void stop();

    // Whether a client is connected (process-wide, one client at a time).
    static bool clientConnected();

    // The reply written last or waiting to be written (tests).
    std::shared_ptr<wrapper::Obj> pendingReply() const;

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
    // False when the message has grown beyond any request: the connection is then closed.
    bool receive(lws *wsi, const void *in, size_t len);

    std::atomic<lws_context *> m_context{nullptr};
    lws_vhost *m_vhost = nullptr;
    const lws_protocols *m_protocol = nullptr;
    std::unique_ptr<lws_protocols[]> m_protocols;
    std::string m_protocolName;
    std::atomic<uint16_t> m_port{0};
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;

    // Reply hand-over between the callers of onSendData and the service thread.
    mutable std::mutex m_replyMutex;
    std::shared_ptr<wrapper::Obj> m_pendingReply;
    bool m_replyWritten = true;
    std::atomic<bool> m_writeRequested{false};
    std::atomic<Qt::HANDLE> m_serviceThread{nullptr};

    // The one accepted client, whether the rest of a split message is being skipped and the
    // bytes of the current message so far (service thread only).
    lws *m_client = nullptr;
    bool m_skippingMessage = false;
    uint64_t m_messageBytes = 0;
    std::vector<uint8_t> m_frame; // the pieces of one frame so far
};

} // namespace managers
