#pragma once

#include "device/Cm33Frame.h"
#include "device/Cm33SyncMessage.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;
class QTimer;

namespace platform {

class MetalIoRegion;
class SimulatedVirtqueues;
class Cm33ControlSocket;
class SimulatedSensors;
class SimulatedFrontPanel;
struct metal_device;

// The co-processor on the desktop: the platform devices the link opens (mailbox registers,
// notification memory, resource table, vring and buffer regions), their interrupt, and the
// firmware's side of the rpmsg link. It announces its service once the host's rpmsg device is
// up (or on request), takes the host's messages when the doorbell rings and sends frames back
// by posting them and raising the mailbox interrupt.
//
// Extending it (sensors, keys, battery): add a frame listener for what the program sends,
// call sendFrame to answer or to stream, and register control commands for the socket.
//
// Thread safety: the firmware side runs on its own thread ("CM33 Simulator"); every public
// member may be called from any thread. Frame listeners and control commands run on the
// simulator's thread.
class SimulatedCm33 : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        bool autoAnnounce = true;
        QString serviceName = QStringLiteral("rpmsg-service-1");
        std::uint32_t serviceAddress = 0x400;
        bool controlSocket = true; // run/cm33.sock under the device root
        // Sensors of the scenario file (see SimulatedSensors), described once the program has
        // sent its time synchronisation; plug and unplug through the control socket.
        bool sensors = true;
        // The front panel, keys and battery (see SimulatedFrontPanel).
        bool frontPanel = true;
    };

    // One message the program sent (host endpoint address, destination, bytes).
    struct HostMessage
    {
        std::uint32_t src = 0;
        std::uint32_t dst = 0;
        QByteArray bytes;
    };

    using FrameListener = std::function<void(const Cm33Frame &frame, const HostMessage &message)>;
    using Command = std::function<QString(const QStringList &arguments)>;

    // Device names and addresses of the simulated hardware.
    static constexpr int kMailboxIrq = 42;
    static constexpr std::size_t kBusyOffset = 0x20;
    static constexpr std::size_t kDoorbellOffset = 0x24;
    static constexpr std::size_t kAckOffset = 0x38;
    static constexpr std::size_t kNotifyIdOffset = 0x08;
    static constexpr std::size_t kNotifyValueOffset = 0x0C;
    static constexpr std::uint32_t kRxNotifyId = 1;

    SimulatedCm33();
    explicit SimulatedCm33(const Options &options);
    ~SimulatedCm33() override;

    static QString socketPath(); // run/cm33.sock under the device root

    // Program-facing actions, from any thread.
    void announce(const QString &name = QString(), std::optional<std::uint32_t> address = {});
    void withdraw(const QString &name = QString());
    void sendFrame(std::uint16_t methodId, const QByteArray &payload,
                   std::uint32_t destination = 0);
    // Raw message bytes to a host address; without notify only queued (the next interrupt
    // delivers it).
    void sendRaw(const QByteArray &bytes, std::uint32_t destination = 0, bool notify = true);
    // Posts a notification id and raises the interrupt without a message.
    void postNotification(std::uint32_t id);

    // Hooks for behaviour built on top.
    void addFrameListener(FrameListener listener);
    void registerCommand(const QString &verb, Command command);
    // A line that "help" adds for commands registered by an extension.
    void addHelp(const QString &usage);

    // What the program did.
    bool hostReady() const { return m_hostReady.load(); }
    int syncCount() const;
    std::optional<Cm33SyncMessage> lastSync() const;
    std::optional<std::int32_t> lastPowerOffReason() const;
    std::vector<HostMessage> hostMessages() const;
    bool waitForHostMessages(std::size_t count, int timeoutMs) const;
    std::uint32_t doorbellCount() const { return m_doorbells.load(); }
    std::uint32_t ackCount() const { return m_acks.load(); }

    // The mailbox registers (tests drive the busy word through it).
    MetalIoRegion *mailbox() const;
    // The simulated sensors, or null when the options leave them out.
    SimulatedSensors *sensors() const { return m_sensorSim; }
    // The simulated front panel, keys and battery, or null when the options leave them out.
    SimulatedFrontPanel *frontPanel() const { return m_frontPanel; }

    // For the control socket (simulator thread).
    QString runCommand(const QString &line, QStringList *extraLines);

signals:
    // Emitted on the simulator's thread for every message the program sent.
    void hostMessage(quint32 src, quint32 dst, const QByteArray &bytes);

private:
    void onDoorbell();
    void onHostStatus();
    void startOnThread();
    void buildHardware();
    void onSimThread(std::function<void()> work);
    void postToHost(std::uint32_t src, std::uint32_t dst, std::vector<std::uint8_t> data, bool notify);
    void notifyHost(std::uint32_t id);
    void handleHostMessage(const HostMessage &message);
    void attachSensors();
    void attachFrontPanel();

    Options m_options;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on the simulator's thread
    QTimer *m_poll = nullptr;
    Cm33ControlSocket *m_control = nullptr;
    SimulatedSensors *m_sensorSim = nullptr;
    SimulatedFrontPanel *m_frontPanel = nullptr; // lives on the simulator's thread
    QStringList m_help;
    std::shared_ptr<SimulatedVirtqueues> m_queues;
    std::vector<std::shared_ptr<metal_device>> m_devices;
    std::shared_ptr<MetalIoRegion> m_mailbox;
    std::shared_ptr<MetalIoRegion> m_notify;
    std::shared_ptr<MetalIoRegion> m_rsc;

    std::atomic<bool> m_hostReady{false};
    std::atomic<bool> m_irqPending{false};
    std::atomic<std::uint32_t> m_doorbells{0};
    std::atomic<std::uint32_t> m_acks{0};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_messagesChanged;
    std::vector<HostMessage> m_hostMessages;
    std::vector<FrameListener> m_listeners;
    QHash<QString, Command> m_commands;
    int m_syncCount = 0;
    std::optional<Cm33SyncMessage> m_lastSync;
    std::optional<std::int32_t> m_powerOff;
};

} // namespace platform
