#pragma once

#include "Util/Common/Singleton.h"
#include "device/Cm33FrameHandover.h"
#include "platform/Rpmsg.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>

class QTimer;

// The rpmsg link to the co-processor firmware. Brought up on its own thread ("OpenAMP
// Thread"), which also processes the notifications and runs the receive callbacks; the mailbox
// interrupt arrives on libmetal's interrupt thread and is handed over by evIrqHandler (at most
// one on its way at a time: the processing takes every message pending when it starts). The
// frames received while one notification is processed are posted together to frameHandover()
// (sample blocks of a few notifications together, see kHandoverHoldMs);
// openAMPNotifyRecivedFrames wakes the consumer once per batch (and not again until it has taken
// them). Each frame is also emitted as openAMPNotifyRecivedData, which costs nothing while
// nothing is connected to it. Frames are sent on the caller's thread with sendToCM33.
//
// Thread safety: sendToCM33 from any thread (the rpmsg layer serialises the virtqueues);
// shutdownCM33 from the shutting-down thread, which hands the release of the devices to the link
// thread so that it never overlaps notification processing there. A send holds the link lock
// shared; the release and an endpoint's unbind change the endpoints and free the device only
// under it exclusively, so a send finds the link whole or closed.
class OpenAMPManager : public QObject, public util::Singleton<OpenAMPManager>
{
    Q_OBJECT
public:
    // Host-side endpoint addresses and the notification ids the co-processor may post.
    static constexpr std::uint32_t kService0Address = 0;
    static constexpr std::uint32_t kService1Address = 1;
    static constexpr std::uint32_t kMaxNotificationId = 5;
    static constexpr std::uint32_t kBusyReadLimit = 0xFFFFFF;
    static constexpr int kNotConnected = -1;
    static constexpr int kNoMemory = -12;
    // Sample blocks wait on the link thread until they are this old before they are handed to
    // the GUI thread (checked whenever a notification was processed), and never longer than
    // kHandoverLimitMs; any other frame takes everything waiting with it at once.
    static constexpr int kHandoverHoldMs = 30;
    static constexpr int kHandoverLimitMs = 45;

    OpenAMPManager();
    ~OpenAMPManager() override;

    // The application object; CM33PersistentSettings is found among its children.
    void setApplicationManager(QObject *applicationManager);

    // Points where a test may hold a send or the release of the link (see setStepHook).
    enum class LinkStep {
        SendChecked,         // sendToCM33 passed the connected check, nothing sent yet
        DeviceDeinitialised, // release: the rpmsg device no longer serves the endpoints
        EndpointsCleared,    // release: the endpoints are reset
        DeviceFreed,         // release: the rpmsg device is gone
    };
    using StepHook = std::function<void(LinkStep)>;
    // Test seam: called on the thread that reaches the step; an empty hook removes it.
    void setStepHook(StepHook hook);

    // Sends one frame; -1 when not connected, -12 without memory, -2007 without destination,
    // otherwise the rpmsg result (size + 4 on success).
    int sendToCM33(int methodID, int size, const void *payload);
    // Power-off message (reason 0 power off, 1 power off on the charger, 2 restart), wait 1 s,
    // release the link; then libmetal is finished.
    void shutdownCM33(int reason);

    bool isConnected() const { return m_connected.load(); }

    // Where received frames wait for the GUI thread's dispatch (shared with the consumer).
    std::shared_ptr<Cm33FrameHandover> frameHandover() const { return m_handover; }

    // Operations the libraries call back; public so that the register rules can be exercised.
    static platform::remoteproc *platformInit(platform::remoteproc *rproc,
                                              const platform::remoteproc_ops *ops, void *arg);
    static void platformRemove(platform::remoteproc *rproc);
    static int platformNotify(platform::remoteproc *rproc, std::uint32_t id);
    static void *platformMmap(platform::remoteproc *rproc, std::uint64_t *pa, std::uint64_t *da,
                              std::size_t size, unsigned attribute, platform::MetalIoRegion **io);
    static int mailboxIrqHandler(int irq, void *arg);
    static int pollNotification(platform::remoteproc *rproc);

signals:
    void evIrqHandler();
    void communicationStatus(bool status);
    void openAMPNotifyRecivedData(int methodID, int size, QByteArray data);
    // Frames are waiting in frameHandover(); emitted once until they have been taken.
    void openAMPNotifyRecivedFrames();

public slots:
    void init();
    void MokingCM33Behaviour();
    void onIrqhandler();
    void syncTimeWithCM33();

private:
    int initRemoteproc(std::uint32_t cpuIndex, int row);
    platform::remoteproc *createRemoteproc(std::uint32_t cpuIndex, int row);
    int createRpmsgDevice();
    int storeBufferSize();
    void removeRpmsgDevice();
    void removeRemoteproc();
    void releaseLink();
    void runOnLinkThread(const std::function<void()> &work);
    // Sends on one of the link's endpoints under the link lock: -1 once the device is gone,
    // -2007 without destination, otherwise the rpmsg result.
    int sendOnEndpoint(platform::rpmsg_endpoint &endpoint, std::uint32_t src, const void *data,
                       int length);
    void step(LinkStep at) const;
    static void unbindEndpoint(platform::rpmsg_endpoint *ept);
    void connectToCM33(bool up);
    void notifyReceived(std::uint16_t methodID, std::uint16_t size, QByteArray &&payload);
    // Hands the frames received so far to the consumer, or keeps sample blocks a little longer
    // (see kHandoverHoldMs).
    void flushReceived();
    // Hands over now, with a wake-up when the consumer needs one.
    void handOverReceived();
    void refreshReceivers();
    void processNotifications(platform::remoteproc *rproc);

    static int registerMailboxIrq();
    static void releaseMailbox();
    static void onNameServiceBind(platform::rpmsg_device *rdev, const char *name, std::uint32_t dest);
    static int onService0Received(platform::rpmsg_endpoint *ept, void *data, std::size_t length,
                                  std::uint32_t src, void *priv);
    static int onService1Received(platform::rpmsg_endpoint *ept, void *data, std::size_t length,
                                  std::uint32_t src, void *priv);
    static void onService0Unbind(platform::rpmsg_endpoint *ept);
    static void onService1Unbind(platform::rpmsg_endpoint *ept);

    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_irqQueued{false}; // an evIrqHandler is on its way to the link thread
    bool m_metalUp = false;
    // Shared by a send, exclusive while the endpoints or the rpmsg device change (see above).
    mutable std::shared_mutex m_linkLock;
    std::shared_ptr<const StepHook> m_stepHook;
    platform::remoteproc *m_rproc = nullptr;
    platform::rpmsg_virtio_device *m_rvdev = nullptr;
    platform::virtio_device *m_vdev = nullptr;
    int m_bufferSize = 0;
    QPointer<QObject> m_applicationManager;
    QTimer *m_syncTimer = nullptr;
    std::shared_ptr<Cm33FrameHandover> m_handover = std::make_shared<Cm33FrameHandover>();
    Cm33FrameHandover::Batch m_received; // link thread: frames not handed over yet
    bool m_receivedPrompt = false;       // link thread: m_received holds more than sample blocks
    std::int64_t m_heldSinceMs = -1;     // link thread: when the oldest of m_received arrived
    QTimer *m_handoverTimer = nullptr;   // link thread: hands over held frames at the limit
    int m_notificationDepth = 0;         // link thread: inside notification processing
    bool m_singleFrameReceivers = false; // link thread: openAMPNotifyRecivedData is connected
    bool m_batchReceivers = false;       // link thread: openAMPNotifyRecivedFrames is connected
};
