/*
 * Plays the co-processor for a desktop host: it publishes fake platform devices, answers doorbells
 * and status writes, and sends messages back with an interrupt. Register write hooks do little
 * themselves and queue the real work onto one simulator thread, where host messages are taken,
 * recorded, classified and passed to listeners. Traffic to the host takes the reverse path,
 * through a post to the shared queues and an interrupt that is held back while an earlier one
 * awaits its acknowledgement. Sensors, front panel and text commands plug into this through
 * listeners and a command table. A mutex guards the history, listeners, commands and help lines,
 * while the flags and counters touched by the hooks are atomic.
 */
#include "platform/SimulatedCm33.h"

#include "device/Cm33PowerOffMessage.h"
#include "platform/Cm33ControlSocket.h"
#include "platform/DevicePath.h"
#include "platform/Metal.h"
#include "platform/MetalIoRegion.h"
#include "platform/RealTimeClock.h"
#include "platform/ResourceTableLayout.h"
#include "platform/SimulatedFrontPanel.h"
#include "platform/SimulatedSensors.h"
#include "platform/SimulatedSticks.h"
#include "platform/SimulatedVirtqueues.h"

#include <QThread>
#include <QTimer>

#include <chrono>

namespace platform {

namespace {
struct DeviceSpec
{
    const char *name;
    std::uint64_t phys;
    std::size_t size;
};
// Row 0 of the host's device table and the notification memory.
constexpr DeviceSpec kMailbox{"10400000.mbox-uio", 0x10400000, 0x1000};
constexpr DeviceSpec kNotify{"42f01000.mhu-shm", 0x42F01000, 0x1000};
constexpr DeviceSpec kRscTable{"42f00000.rsctbl", 0x42F00000, 0x1000};
constexpr DeviceSpec kVringCtl{"43000000.vring-ctl0", 0x43000000, 0x10000};
constexpr DeviceSpec kVringShm{"43200000.vring-shm0", 0x43200000, 0x40000};
constexpr std::uint32_t kVringCount = 16;
// Distance between the two vrings inside the control region, which puts the second at 0x43008000,
// halfway into the 0x10000 bytes.
constexpr std::uint32_t kVring1Offset = 0x8000;

// Stores v little-endian whatever the desktop's byte order: 0x12345678 becomes 78 56 34 12. There
// is no bounds check, so the caller must leave four bytes from at.
void put32(std::uint8_t *p, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[at + i] = std::uint8_t(v >> (8 * i));
}

QByteArray toHex(const QByteArray &bytes)
{
    return bytes.toHex();
}

// Accepts digits with optional colons or spaces, so "0a:ff" gives two bytes. A lone "-" stands for
// an empty payload, which differs from the nullopt returned for malformed text.
std::optional<QByteArray> fromHex(QString text)
{
    text.remove(QLatin1Char(' ')).remove(QLatin1Char(':'));
    if (text == QLatin1String("-"))
        return QByteArray();
    if (text.size() % 2 != 0)
        return std::nullopt;
    // QByteArray::fromHex silently skips characters it does not know, so bad input has to be
    // refused before the conversion.
    for (QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// Base 0 lets the prefix choose the base: "0x400" and "1024" give the same value, and a leading
// zero means octal, so "010" is 8. Values above 32 bits are refused rather than cut off.
std::optional<std::uint32_t> parseNumber(const QString &text)
{
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok, 0); // C-locale parse; 0x prefix allowed
    if (!ok || v > 0xFFFFFFFFull)
        return std::nullopt;
    return std::uint32_t(v);
}
} // namespace

SimulatedCm33::SimulatedCm33()
    : SimulatedCm33(Options())
{
}

SimulatedCm33::SimulatedCm33(const Options &options)
    : m_options(options)
    , m_queues(std::make_shared<SimulatedVirtqueues>())
{
    buildHardware();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("CM33 Simulator"));
    m_context = new QObject;
    // The context has no parent, which moveToThread requires. From here on, work queued to it runs
    // on the simulator's thread.
    m_context->moveToThread(m_thread);
    m_thread->start();
    // Blocks until the timer and the socket exist, both created on the thread that will use them.
    // The commands below are added while that thread is already running, which is why the table is
    // locked.
    QMetaObject::invokeMethod(m_context, [this] { startOnThread(); }, Qt::BlockingQueuedConnection);
    registerCommand(QStringLiteral("rtc"), &SimulatedRealTimeClock::command);
    // USB sticks: their events and mounts are the program's; the socket only plugs and pulls.
    registerCommand(QStringLiteral("stick"), &SimulatedSticks::command);
    addHelp(SimulatedSticks::usage());
    if (m_options.sensors)
        attachSensors();
    if (m_options.frontPanel)
        attachFrontPanel();
}

void SimulatedCm33::attachFrontPanel()
{
    m_frontPanel = new SimulatedFrontPanel(
        [this](std::uint16_t id, const QByteArray &payload) { sendFrame(id, payload); });
    // Moved before its verbs are registered, so that commands arriving on the simulator's thread
    // find the panel already living there.
    m_frontPanel->moveToThread(m_thread);
    for (const QString &verb : SimulatedFrontPanel::verbs()) {
        // runCommand strips the verb from the arguments, so it is put back in front for the panel,
        // which serves several verbs through one entry point.
        registerCommand(verb, [this, verb](const QStringList &arguments) {
            return m_frontPanel->command(QStringList{verb} + arguments);
        });
    }
    addHelp(SimulatedFrontPanel::usage());
}

void SimulatedCm33::attachSensors()
{
    // Sensor output goes through sendFrame, which queues it, so the sensors may produce frames
    // from whichever thread they use.
    m_sensorSim = new SimulatedSensors(
        [this](std::uint16_t id, const QByteArray &payload) { sendFrame(id, payload); });
    addFrameListener([this](const Cm33Frame &frame, const HostMessage &) {
        m_sensorSim->onHostFrame(frame.methodID, frame.payload);
    });
    addHelp(QStringLiteral("converter plug SLOT [SERIAL], converter unplug SLOT "
                           "(SLOT IN-1..IN-4)"));
    for (const char *verb : {"plug", "unplug", "sensors", "describe", "converter"}) {
        // The captured verb points to a string literal, so the pointer stays valid for as long as
        // the command is registered.
        registerCommand(QString::fromLatin1(verb), [this, verb](const QStringList &arguments) {
            QStringList lines;
            const QString answer
                = m_sensorSim->command(QStringList{QString::fromLatin1(verb)} + arguments, &lines);
            // The answer comes last, after the detail lines: two lines and "ok" give
            // "first\nsecond\nok".
            return lines.isEmpty() ? answer : lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + answer;
        });
    }
}

SimulatedCm33::~SimulatedCm33()
{
    // Unregistering comes first, so that no host can newly open a device while the simulator is
    // being taken down.
    for (const auto &d : m_devices)
        simhw::unregisterDevice(d->bus, d->name);
    // A host that still holds the regions open must not reach a simulator that is going.
    m_mailbox->setWriteHook({});
    m_rsc->setWriteHook({});
    // The timer, socket and panel are deleted on the thread they live on, as Qt requires. The
    // socket goes first, so no command from it can reach a deleted panel. The call blocks, so
    // destroying the simulator from its own thread would deadlock.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_control;
            m_control = nullptr;
            delete m_frontPanel;
            // Nulled because host messages still queued on this thread test the pointer before
            // starting the panel.
            m_frontPanel = nullptr;
            delete m_poll;
            m_poll = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // Only now: work queued on the simulator's thread (host frames, a sync that starts the
    // streaming) reaches the sensors until that thread has ended.
    delete m_sensorSim;
    m_sensorSim = nullptr;
    // The thread has ended by now, so the context that belonged to it can be deleted from here.
    delete m_context;
    delete m_thread;
}

QString SimulatedCm33::socketPath()
{
    return devicePath(QStringLiteral("/run/cm33.sock"));
}

// Queued even when called on the simulator's thread, so work never runs inside the caller. Jobs
// queued by one thread keep their order: an announce followed by a sendFrame reaches the host in
// that sequence.
void SimulatedCm33::onSimThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void SimulatedCm33::buildHardware()
{
    // Builds a device with a single region and keeps it in m_devices for registration and later
    // removal. An irq of -1 marks a device without an interrupt.
    auto make = [this](const DeviceSpec &spec, int irq) {
        auto device = std::make_shared<metal_device>();
        device->name = spec.name;
        device->bus = "platform";
        device->irq = irq;
        auto region = std::make_shared<MetalIoRegion>(spec.phys, spec.size);
        device->regions.push_back(region);
        m_devices.push_back(device);
        return region;
    };
    m_mailbox = make(kMailbox, kMailboxIrq);
    m_notify = make(kNotify, -1);
    m_rsc = make(kRscTable, -1);
    auto vringCtl = make(kVringCtl, -1);
    make(kVringShm, -1);
    // The queues hang on the vring control region, so whoever has that region open can reach the
    // same object the simulator posts to.
    vringCtl->setAttachment(m_queues);

    // The firmware's resource table.
    std::uint8_t t[rsc::kSize] = {};
    put32(t, 0, rsc::kVersion);
    put32(t, 4, rsc::kEntryCount);
    // The entries follow each other without gaps: the unused one at 24 takes 20 bytes, so the vdev
    // entry starts at 44. Its 28-byte head and two 20-byte vrings end at 112, the size of the
    // table.
    put32(t, rsc::kOffsetsAt, rsc::kUnusedEntryAt);
    put32(t, rsc::kOffsetsAt + 4, rsc::kVdevEntryAt);
    put32(t, rsc::kUnusedEntryAt, 0xFFFFFFFFu);
    const std::size_t v = rsc::kVdevEntryAt;
    put32(t, v, rsc::kTypeVdev);
    put32(t, v + 4, rsc::kVirtioIdRpmsg);
    put32(t, v + rsc::kVdevNotifyId, 0);
    put32(t, v + 12, 1); // device features: name service
    t[v + rsc::kVdevVringCount] = 2;
    for (std::uint32_t i = 0; i < 2; ++i) {
        // Vring 0 lands at 44 + 28 = 72 and vring 1 at 92.
        const std::size_t r = v + rsc::kVdevVrings + i * rsc::kVringEntrySize;
        put32(t, r, std::uint32_t(kVringCtl.phys + i * kVring1Offset));
        put32(t, r + 4, 0x1000);
        put32(t, r + 8, kVringCount);
        // Notify ids start at 1, so vring 0 carries the id that kRxNotifyId uses for messages to
        // the host.
        put32(t, r + 12, i + 1);
    }
    // Written before the hook below is installed, so filling the table is not taken for a status
    // change. The status byte is still 0 here, meaning no host yet.
    m_rsc->writeBlock(0, t, sizeof t);

    // Runs inside the host's register write, so it just updates flags and queues the rest. Writing
    // 0 to either register has no effect. The busy word's own offset matches neither branch, so
    // setting it from here cannot start another round.
    m_mailbox->setWriteHook([this](std::size_t offset, std::uint32_t value) {
        if (offset == kDoorbellOffset && value) {
            ++m_doorbells;
            // Busy until the firmware has taken the doorbell.
            m_mailbox->write32(kBusyOffset, 1);
            onSimThread([this] { onDoorbell(); });
        } else if (offset == kAckOffset && value) {
            ++m_acks;
            // Reopens the way for the next interrupt; until this write, postToHost adds messages
            // without raising one.
            m_irqPending = false;
        }
    });
    // The value is ignored, because onHostStatus reads the byte again on the simulator's thread
    // and so acts on the latest state.
    m_rsc->setWriteHook([this](std::size_t offset, std::uint32_t) {
        if (offset == rsc::kStatusOffset)
            onSimThread([this] { onHostStatus(); });
    });

    // Registration comes last, so a host that finds the devices sees a complete table with the
    // hooks in place.
    for (const auto &d : m_devices)
        simhw::registerDevice(d);
}

void SimulatedCm33::startOnThread()
{
    // Doorbells are the normal wake-up; the poll only catches a message whose kick could not
    // ring (busy time-out on the host).
    m_poll = new QTimer(m_context);
    // A message whose doorbell was lost waits about 50 ms at most, as long as the simulator's
    // thread is not busy.
    m_poll->setInterval(50);
    QObject::connect(m_poll, &QTimer::timeout, m_context, [this] { onDoorbell(); });
    m_poll->start();
    if (m_options.controlSocket)
        m_control = new Cm33ControlSocket(this, socketPath(), m_context);
    // Looks at the status once at start, in case the host has already set it.
    onHostStatus();
}

void SimulatedCm33::onDoorbell()
{
    // Released before the queue is emptied, so the host can ring again for a message it posts
    // after the take. The other order would leave such a message to the poll.
    if (m_mailbox->read32(kBusyOffset) != 0)
        m_mailbox->write32(kBusyOffset, 0);
    const auto messages = m_queues->remoteTakeAll();
    for (const auto &m : messages) {
        HostMessage hm;
        hm.src = m.src;
        hm.dst = m.dst;
        hm.bytes = QByteArray(reinterpret_cast<const char *>(m.data.data()), int(m.data.size()));
        handleHostMessage(hm);
    }
}

// Acts on changes of the status bit rather than on its level. The host writes 0x07, which contains
// 0x04, so the first such write brings the link up and a repeated one does nothing; clearing the
// bit takes the link down.
void SimulatedCm33::onHostStatus()
{
    const bool ready = (m_rsc->read8(rsc::kStatusOffset) & 0x04) != 0;
    if (ready && !m_hostReady) {
        m_hostReady = true;
        // A flag left over from an earlier session would suppress the first interrupt of this one.
        m_irqPending = false;
        if (m_options.autoAnnounce)
            announce();
        else if (m_queues->hostHasPending())
            notifyHost(kRxNotifyId);
    } else if (!ready && m_hostReady) {
        // Cleared before the last messages are handled, so answers to them no longer raise an
        // interrupt.
        m_hostReady = false;
        m_irqPending = false;
        onDoorbell(); // take what the host sent before it let go (the power-off message)
        m_queues->reset();
    }
}

// Records the message, then tries it as a time sync, as a power-off and finally as a general
// frame; the first form that fits wins. Syncs and power-offs therefore never reach the frame
// listeners, and bytes that fit none of the three still appear in the history.
void SimulatedCm33::handleHostMessage(const HostMessage &message)
{
    std::vector<FrameListener> listeners;
    std::optional<Cm33Frame> frame;
    std::optional<Cm33SyncMessage> synced;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hostMessages.push_back(message);
        if (auto sync = Cm33SyncMessage::fromBytes(message.bytes.constData(), std::size_t(message.bytes.size()))) {
            ++m_syncCount;
            m_lastSync = sync;
            synced = sync;
        } else if (auto off = Cm33PowerOffMessage::fromBytes(message.bytes.constData(),
                                                              std::size_t(message.bytes.size()))) {
            m_powerOff = off->reason;
        } else if ((frame = Cm33Frame::parse(message.bytes))) {
            // Copied so the listeners can run without the lock. They may then call members such as
            // hostMessages or addFrameListener, which lock the same non-recursive mutex.
            listeners = m_listeners;
        }
    }
    m_messagesChanged.notify_all();
    emit hostMessage(message.src, message.dst, message.bytes);
    if (frame)
        for (const auto &l : listeners)
            l(*frame, message);
    // The program's link is up once it has sent the time: the sensors report from then on.
    if (synced && m_sensorSim) {
        // The program's time is handed over before the start, so the sensors have it when they
        // begin. This repeats with every sync, not just the first.
        m_sensorSim->synchronise(synced->timeMicros);
        m_sensorSim->start();
    }
    // Queued, so the panel starts after this message is fully handled; deleting the panel discards
    // a start that is still waiting.
    if (synced && m_frontPanel)
        QMetaObject::invokeMethod(m_frontPanel, [this] { m_frontPanel->start(); }, Qt::QueuedConnection);
}

void SimulatedCm33::postToHost(std::uint32_t src, std::uint32_t dst, std::vector<std::uint8_t> data,
                               bool notify)
{
    SimulatedVirtqueues::Message m;
    m.src = src;
    m.dst = dst;
    m.data = std::move(data);
    m_queues->remotePost(std::move(m));
    // One interrupt covers a batch: three posts before the host acknowledges raise it once. The
    // exchange comes last in the condition, so a quiet post or one made before the host is ready
    // leaves the flag untouched and cannot block a later interrupt.
    if (notify && m_hostReady && !m_irqPending.exchange(true))
        notifyHost(kRxNotifyId);
}

// The id is stored before the interrupt is raised, so the handler finds it in place. The pending
// flag is set here too, for callers that do not come through postToHost.
void SimulatedCm33::notifyHost(std::uint32_t id)
{
    m_irqPending = true;
    m_notify->write32(kNotifyIdOffset, id);
    simhw::raiseIrq(kMailboxIrq);
}

// An empty name and a missing address fall back to the options, by default 0x400 for the address.
// Both are settled on the calling thread; the address then travels as the message's source and
// again inside the announcement.
void SimulatedCm33::announce(const QString &name, std::optional<std::uint32_t> address)
{
    const QByteArray n = (name.isEmpty() ? m_options.serviceName : name).toUtf8();
    const std::uint32_t addr = address.value_or(m_options.serviceAddress);
    onSimThread([this, n, addr] {
        postToHost(addr, SimulatedVirtqueues::kNameServiceAddress,
                   SimulatedVirtqueues::announcement(n.constData(), addr,
                                                     SimulatedVirtqueues::kAnnounceCreate),
                   true);
    });
}

// The host looks up the endpoint to unbind by name, so the name must match the one the endpoint
// was created with.
void SimulatedCm33::withdraw(const QString &name)
{
    const QByteArray n = (name.isEmpty() ? m_options.serviceName : name).toUtf8();
    const std::uint32_t addr = m_options.serviceAddress;
    onSimThread([this, n, addr] {
        postToHost(addr, SimulatedVirtqueues::kNameServiceAddress,
                   SimulatedVirtqueues::announcement(n.constData(), addr,
                                                     SimulatedVirtqueues::kAnnounceDestroy),
                   true);
    });
}

// The frame's length field has 16 bits, so the payload must not exceed 65535 bytes; the "send"
// command checks this before it calls.
void SimulatedCm33::sendFrame(std::uint16_t methodId, const QByteArray &payload, std::uint32_t destination)
{
    sendRaw(Cm33Frame::build(methodId, std::uint16_t(payload.size()), payload.constData()), destination);
}

void SimulatedCm33::sendRaw(const QByteArray &bytes, std::uint32_t destination, bool notify)
{
    const std::uint32_t src = m_options.serviceAddress;
    // The lambda holds its own QByteArray, so the caller's may go away before the post runs.
    onSimThread([this, bytes, destination, notify, src] {
        const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
        postToHost(src, destination, std::vector<std::uint8_t>(p, p + bytes.size()), notify);
    });
}

void SimulatedCm33::postNotification(std::uint32_t id)
{
    // Bypasses the pending check, so it raises the interrupt even while an earlier one is
    // unacknowledged, and replaces that one's id.
    onSimThread([this, id] { notifyHost(id); });
}

// Listeners cannot be removed again, so whatever one captures must live as long as the simulator
// handles messages.
void SimulatedCm33::addFrameListener(FrameListener listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.push_back(std::move(listener));
}

// Register verbs in lower case, because runCommand lowers what it reads. A second registration
// replaces the first, and the built-in verbs are tested earlier, so they cannot be overridden.
void SimulatedCm33::registerCommand(const QString &verb, Command command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.insert(verb, std::move(command));
}

void SimulatedCm33::addHelp(const QString &usage)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_help.append(usage);
}

int SimulatedCm33::syncCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_syncCount;
}

std::optional<Cm33SyncMessage> SimulatedCm33::lastSync() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastSync;
}

std::optional<std::int32_t> SimulatedCm33::lastPowerOffReason() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_powerOff;
}

std::vector<SimulatedCm33::HostMessage> SimulatedCm33::hostMessages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hostMessages;
}

// Counts messages since construction, not since the call, so it returns at once if enough have
// already arrived; false means the time ran out. Calling it on the simulator's thread would stall
// the very thread that records messages.
bool SimulatedCm33::waitForHostMessages(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_messagesChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return m_hostMessages.size() >= count; });
}

MetalIoRegion *SimulatedCm33::mailbox() const
{
    return m_mailbox.get();
}

// Returns the closing answer, "ok" or "error ..." for the built-in verbs, and puts detail lines
// into extraLines, which must not be null for "history", "status" and "help". Built-in verbs are
// tried first, then the registered ones.
QString SimulatedCm33::runCommand(const QString &line, QStringList *extraLines)
{
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("error empty command");
    const QString verb = parts.first().toLower();
    const QStringList args = parts.mid(1);
    // A missing argument means address 0, while one that does not parse gives nullopt and so an
    // error. In "frame 0aff 0x401" index 1 yields 1025.
    auto destination = [&](int index) -> std::optional<std::uint32_t> {
        return args.size() > index ? parseNumber(args[index]) : std::optional<std::uint32_t>(0);
    };

    if (verb == QLatin1String("announce") || verb == QLatin1String("withdraw")) {
        std::optional<std::uint32_t> addr;
        if (args.size() > 1 && !(addr = parseNumber(args[1])))
            return QStringLiteral("error bad address");
        if (verb == QLatin1String("announce"))
            announce(args.value(0), addr);
        else
            withdraw(args.value(0));
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("frame")) {
        const auto bytes = args.isEmpty() ? std::nullopt : fromHex(args[0]);
        if (!bytes)
            return QStringLiteral("error bad hex");
        const auto dst = destination(1);
        if (!dst)
            return QStringLiteral("error bad address");
        sendRaw(*bytes, *dst);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("send")) {
        const auto id = args.isEmpty() ? std::nullopt : parseNumber(args[0]);
        if (!id || *id > 0xFFFF)
            return QStringLiteral("error bad method id");
        // Leaving the payload out and writing "-" both send an empty one. The dash holds the place
        // when a destination follows, as in "send 5 - 0x401".
        const auto payload = args.size() > 1 ? fromHex(args[1]) : std::optional<QByteArray>(QByteArray());
        if (!payload || payload->size() > 0xFFFF)
            return QStringLiteral("error bad hex");
        const auto dst = destination(2);
        if (!dst)
            return QStringLiteral("error bad address");
        sendFrame(std::uint16_t(*id), *payload, *dst);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("notify")) {
        const auto id = args.isEmpty() ? std::nullopt : parseNumber(args[0]);
        if (!id)
            return QStringLiteral("error bad id");
        postNotification(*id);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("history")) {
        // Works on a copy of the history, so the lock is not held while formatting. Addresses
        // appear in decimal: a message from 0 to 0x400 reads "frame 0 1024 0aff".
        for (const auto &m : hostMessages())
            extraLines->append(QStringLiteral("frame %1 %2 %3").arg(m.src).arg(m.dst).arg(QString::fromLatin1(toHex(m.bytes))));
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("status")) {
        const auto off = lastPowerOffReason();
        extraLines->append(QStringLiteral("status ready=%1 syncs=%2 poweroff=%3 messages=%4")
                               .arg(hostReady() ? 1 : 0)
                               .arg(syncCount())
                               .arg(off ? QString::number(*off) : QStringLiteral("none"))
                               .arg(hostMessages().size()));
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("help")) {
        extraLines->append(QStringLiteral("commands: announce [NAME [ADDR]], withdraw [NAME], frame HEX [DST], "
                                          "send ID [HEX|-] [DST], notify ID, history, watch, status, plug ID PORT PART [SERIAL], "
                                          "unplug ID, sensors, describe, help"));
        extraLines->append(QStringLiteral("clock: rtc YYYY-MM-DD hh:mm:ss WEEKDAY (0 Sunday..6 or Sun..Sat), rtc lost"));
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QString &usage : m_help)
            extraLines->append(QStringLiteral("commands: ") + usage);
        return QStringLiteral("ok");
    }
    Command command;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An unknown verb yields an empty function, which the test below turns into the error. The
        // command is copied and called after the lock is released, so it may itself use members
        // that lock m_mutex.
        command = m_commands.value(verb);
    }
    if (command)
        return command(args);
    return QStringLiteral("error unknown command");
}

} // namespace platform
