/*
 * Brings up an rpmsg link to a co-processor over libmetal and remoteproc, carries frames both ways
 * and takes the link down again. init() opens the devices, maps the resource table and creates the
 * rpmsg device; the endpoints appear later, when the co-processor announces its service. The
 * mailbox interrupt wakes the link thread through a signal, and the receive callbacks run there
 * inside processNotifications(), which gathers frames into batches for the consumer. The devices,
 * the mailbox and both endpoints are process-wide, because the library callbacks are static.
 * Release goes in reverse order: rpmsg device, remoteproc, then libmetal.
 */
#include "device/OpenAMPManager.h"

#include "Util/Common/TimeUtils.h"
#include "device/CM33PersistentSettings.h"
#include "device/Cm33Frame.h"
#include "device/Cm33PowerOffMessage.h"
#include "device/Cm33SyncMessage.h"
#include "platform/Metal.h"

#include <QMetaMethod>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

using namespace platform;

namespace {

constexpr const char *kBus = "platform";
constexpr std::size_t kRscTableSize = 112;
// The tables of the rows lie one behind the other: row 0 starts at 0x42F00000, row 1 at 0x42F00000
// + 112 = 0x42F00070.
constexpr std::uint64_t kRscTableBase = 0x42F00000;
// Byte offset of the virtio status inside the resource table. It is written to 0 when the rpmsg
// device fails to come up and when it is removed.
constexpr std::size_t kRscVdevStatus = 68;
// Register offsets: the first three are used on the mailbox region, the next two on the notify
// shared memory.
constexpr std::size_t kMailboxBusy = 0x20;
constexpr std::size_t kMailboxDoorbell = 0x24;
constexpr std::size_t kMailboxAck = 0x38;
constexpr std::size_t kNotifyId = 0x08;
constexpr std::size_t kNotifyValue = 0x0C;
constexpr int kRowCount = 2;
constexpr int kRow = 0;
constexpr auto kPowerOffWait = std::chrono::seconds(1);

// One platform device of the link with its memory entry in the remoteproc's list.
struct PlatformDevice
{
    const char *name;
    const char *bus;
    metal_device *device = nullptr;
    MetalIoRegion *io = nullptr;
    // The remoteproc's list holds a pointer to this member, so an entry must stay where it is for
    // as long as it is listed.
    remoteproc_mem mem;
    bool listed = false;
};

// Handed to remoteproc_init() and kept in remoteproc::priv. createRemoteproc() allocates it and
// removeRemoteproc() frees it; the row it points to is static.
struct RprocPrivate
{
    std::uint32_t cpuIndex;
    std::uint32_t zero;
    PlatformDevice *row;
};

struct Mailbox
{
    const char *name = "10400000.mbox-uio";
    const char *bus = kBus;
    metal_device *device = nullptr;
    MetalIoRegion *io = nullptr;
    // Number of remoteprocs using the mailbox. The first one opens the device and registers the
    // interrupt.
    std::uint32_t users = 0;
    // Inverted flag: 0 means a notification is waiting, 1 means there is none. The interrupt
    // stores 0 and pollNotification() swaps in 1.
    std::atomic<std::uint32_t> pending{0};
};

// Process-wide state of the link: one link per process.
PlatformDevice g_devices[kRowCount][3] = {
    {{"42f00000.rsctbl", kBus}, {"43000000.vring-ctl0", kBus}, {"43200000.vring-shm0", kBus}},
    {{"42f00000.rsctbl", kBus}, {"43100000.vring-ctl1", kBus}, {"43500000.vring-shm1", kBus}},
};
// Not part of a row: whichever row is used, the notification ids are exchanged through this one
// region.
PlatformDevice g_notifyShm{"42f01000.mhu-shm", kBus};
Mailbox g_mailbox;
// Sends read the endpoints under the link lock held shared; unbinding and release reset them under
// it held exclusively.
rpmsg_endpoint g_service0;
rpmsg_endpoint g_service1;
rpmsg_virtio_shm_pool g_shpool;

remoteproc_ops makeOps()
{
    remoteproc_ops ops;
    ops.init = &OpenAMPManager::platformInit;
    ops.remove = &OpenAMPManager::platformRemove;
    ops.notify = &OpenAMPManager::platformNotify;
    return ops; // memory map and the rest: the library's defaults
}
// platformInit() stores a pointer to this table in the remoteproc, so it has to outlive every
// link.
const remoteproc_ops g_ops = makeOps();

// The interrupt thread reaches the link object only through this pointer.
std::mutex g_irqTargetMutex;
OpenAMPManager *g_irqTarget = nullptr;

// Opens one device and enters its memory in the remoteproc's list, with the device address equal
// to the physical one. A failed open also drops the handles the entry held before, so that no
// stale region stays in it.
int openPlatformDevice(remoteproc *rproc, PlatformDevice &entry)
{
    metal_device *device = nullptr;
    const int ret = metal_device_open(entry.bus, entry.name, &device);
    if (ret) {
        if (entry.device)
            metal_device_close(entry.device);
        entry.device = nullptr;
        entry.io = nullptr;
        return ret;
    }
    MetalIoRegion *io = metal_device_io_region(device, 0);
    if (!io) {
        metal_device_close(device);
        return 0;
    }
    entry.device = device;
    entry.io = io;
    const std::uint64_t phys = metal_io_phys(io, 0);
    entry.mem.pa = phys;
    entry.mem.da = phys;
    entry.mem.size = metal_io_region_size(io);
    std::memset(entry.mem.name, 0, sizeof entry.mem.name);
    std::strncpy(entry.mem.name, entry.name, 32);
    entry.mem.io = io;
    {
        std::lock_guard<std::recursive_mutex> lock(rproc->lock);
        // Removing first keeps the entry in the list once, even when the device is opened again.
        rproc->mems.remove(&entry.mem);
        rproc->mems.push_back(&entry.mem);
    }
    entry.listed = true;
    return 0;
}

// Takes the memory out of the remoteproc's list before the device is closed, so that no address
// look-up finds a region whose device is gone. An entry that was never opened passes through
// unchanged.
void closePlatformDevice(remoteproc *rproc, PlatformDevice &entry)
{
    if (entry.listed && rproc) {
        std::lock_guard<std::recursive_mutex> lock(rproc->lock);
        rproc->mems.remove(&entry.mem);
    }
    entry.listed = false;
    if (entry.device)
        metal_device_close(entry.device);
    entry.device = nullptr;
    entry.io = nullptr;
}

// Leaves the user count alone; releaseMailbox() resets it.
void closeMailboxDevice()
{
    if (g_mailbox.device)
        metal_device_close(g_mailbox.device);
    g_mailbox.device = nullptr;
    g_mailbox.io = nullptr;
}

} // namespace

OpenAMPManager::OpenAMPManager()
    : QObject(nullptr)
{
    std::lock_guard<std::mutex> lock(g_irqTargetMutex);
    g_irqTarget = this;
}

OpenAMPManager::~OpenAMPManager()
{
    {
        // The interrupt handler emits while it holds this mutex, so after this block no interrupt
        // can reach the object. A newer object that has registered itself meanwhile stays
        // registered.
        std::lock_guard<std::mutex> lock(g_irqTargetMutex);
        if (g_irqTarget == this)
            g_irqTarget = nullptr;
    }
    delete m_syncTimer;
    // releaseLink() below tests this pointer before it stops the timer.
    m_syncTimer = nullptr;
    // A link that was never shut down still holds the devices: let them go so that a new link
    // in this process starts clean.
    m_connected = false;
    releaseLink();
    if (m_metalUp) {
        // Last, because the release above still closes metal devices.
        metal_finish();
        m_metalUp = false;
    }
}

void OpenAMPManager::setApplicationManager(QObject *applicationManager)
{
    m_applicationManager = applicationManager;
}

// ---- bring-up -------------------------------------------------------------------------------

void OpenAMPManager::init()
{
    // Does nothing when a remoteproc already exists or once the shutdown has begun.
    if (m_rproc || m_stopping)
        return;
    metal_init_params params;
    params.log_level = METAL_LOG_INFO;
    if (metal_init(params) != 0)
        return;
    m_metalUp = true;
    // On a failure from here on, m_metalUp stays set, so that the shutdown or the destructor
    // finishes libmetal.
    if (initRemoteproc(0, kRow) != 0)
        return;
    // In place before the rpmsg device exists, so that no notification raised while it comes up
    // is lost.
    connect(this, &OpenAMPManager::evIrqHandler, this, &OpenAMPManager::onIrqhandler,
            Qt::UniqueConnection);
    if (createRpmsgDevice() != 0)
        return;
    if (storeBufferSize() < 0)
        return;
}

// Accepts row 0 or 1 and stores the remoteproc only when it is complete, so m_rproc is either null
// or usable.
int OpenAMPManager::initRemoteproc(std::uint32_t cpuIndex, int row)
{
    if (row < 0 || row >= kRowCount)
        return -22;
    remoteproc *rproc = createRemoteproc(cpuIndex, row);
    if (!rproc)
        return -22;
    m_rproc = rproc;
    return 0;
}

// Allocates the remoteproc with its private data, initialises it, which runs platformInit(), and
// then maps the row's resource table. Each failure undoes the stages before it and gives null.
remoteproc *OpenAMPManager::createRemoteproc(std::uint32_t cpuIndex, int row)
{
    auto *priv = new (std::nothrow) RprocPrivate{cpuIndex, 0, g_devices[row]};
    auto *rproc = new (std::nothrow) remoteproc;
    // Either allocation may have failed alone; deleting the null one has no effect.
    if (!priv || !rproc) {
        delete priv;
        delete rproc;
        return nullptr;
    }
    if (!remoteproc_init(rproc, &g_ops, priv)) {
        delete priv;
        delete rproc;
        return nullptr;
    }
    std::uint64_t pa = kRscTableBase + kRscTableSize * std::uint64_t(row);
    // Marks the device address as unknown; only the physical address is given for the mapping.
    std::uint64_t da = METAL_BAD_PHYS;
    MetalIoRegion *io = nullptr;
    void *table = remoteproc_mmap(rproc, &pa, &da, kRscTableSize, 0, &io);
    if (!table || remoteproc_set_rsc_table(rproc, table, kRscTableSize) != 0) {
        // The devices go first, while the remoteproc still has the lock and the list that
        // closePlatformDevice() works on.
        for (auto &entry : g_devices[row])
            closePlatformDevice(rproc, entry);
        remoteproc_remove(rproc);
        delete priv;
        delete rproc;
        return nullptr;
    }
    return rproc;
}

// Called by the library from remoteproc_init(); null makes that call fail. The first user also
// sets up the mailbox, later ones only raise the count. Then the three devices of the row and the
// shared notify memory are opened.
remoteproc *OpenAMPManager::platformInit(remoteproc *rproc, const remoteproc_ops *ops, void *arg)
{
    if (!rproc || !ops || !arg)
        return nullptr;
    auto *priv = static_cast<RprocPrivate *>(arg);
    rproc->ops = ops;
    rproc->priv = priv;

    if (g_mailbox.users == 0) {
        metal_device *device = nullptr;
        if (metal_device_open(g_mailbox.bus, g_mailbox.name, &device) != 0)
            return nullptr;
        MetalIoRegion *io = metal_device_io_region(device, 0);
        if (!io) {
            metal_device_close(device);
            return nullptr;
        }
        g_mailbox.device = device;
        g_mailbox.io = io;
        // Set to "nothing waiting" before the handler is registered, since the handler may store 0
        // from then on.
        g_mailbox.pending.exchange(1);
        if (registerMailboxIrq() != 0) {
            closeMailboxDevice();
            return nullptr;
        }
    }
    ++g_mailbox.users;

    PlatformDevice *row = priv->row;
    for (PlatformDevice *entry : {&row[0], &row[1], &row[2], &g_notifyShm}) {
        if (openPlatformDevice(rproc, *entry) != 0) {
            releaseMailbox();
            return nullptr;
        }
    }
    return rproc;
}

// Enables the interrupt only once the handler is in place. On failure the caller closes the
// mailbox device again.
int OpenAMPManager::registerMailboxIrq()
{
    const int irq = g_mailbox.device ? g_mailbox.device->irq : -1;
    const int ret = metal_irq_register(irq, &OpenAMPManager::mailboxIrqHandler, nullptr);
    if (ret)
        return ret;
    metal_irq_enable(irq);
    return 0;
}

// Creates the virtio device from the resource table in the driver role and puts the rpmsg device
// on top. The buffer pool covers the whole region of the row's third device, the vring shared
// memory. Members are set only on success; otherwise everything made here is undone.
int OpenAMPManager::createRpmsgDevice()
{
    virtio_device *vdev = remoteproc_create_virtio(m_rproc, 0, VIRTIO_DEV_DRIVER, nullptr);
    if (!vdev)
        return -1;
    auto *priv = static_cast<RprocPrivate *>(m_rproc->priv);
    const std::uint64_t pa = priv->row[2].mem.pa;
    MetalIoRegion *shmIo = remoteproc_get_io_with_pa(m_rproc, pa);
    auto *rvdev = new (std::nothrow) rpmsg_virtio_device;
    int ret = -1;
    if (shmIo && rvdev) {
        rpmsg_virtio_init_shm_pool(&g_shpool, metal_io_phys_to_virt(shmIo, pa),
                                   metal_io_region_size(shmIo));
        ret = rpmsg_init_vdev(rvdev, vdev, &OpenAMPManager::onNameServiceBind, shmIo, &g_shpool);
    }
    if (ret != 0) {
        // Clears the status byte before the virtio device goes, as the regular removal does.
        if (m_rproc->rsc_io)
            metal_io_write8(m_rproc->rsc_io, kRscVdevStatus, 0);
        remoteproc_remove_virtio(m_rproc, vdev);
        delete rvdev;
        return ret ? ret : -1;
    }
    // Exclusive, so a send sees either no device or one that is fully set up.
    std::lock_guard<std::shared_mutex> lock(m_linkLock);
    m_vdev = vdev;
    m_rvdev = rvdev;
    return 0;
}

// Needs m_rvdev, so it may run only after createRpmsgDevice() has succeeded.
int OpenAMPManager::storeBufferSize()
{
    m_bufferSize = rpmsg_virtio_get_buffer_size(rpmsg_virtio_get_rpmsg_device(m_rvdev));
    return m_bufferSize;
}

// ---- interrupt and notification -------------------------------------------------------------

int OpenAMPManager::mailboxIrqHandler(int, void *)
{
    // Acknowledged before the id is examined, so an interrupt with an unusable id is acknowledged
    // too.
    metal_io_write32(g_mailbox.io, kMailboxAck, 1);
    const std::uint32_t id = metal_io_read32(g_notifyShm.io, kNotifyId);
    // Ids 0 to 5 are accepted. With 6, for example, neither the pending flag nor the link thread
    // is touched.
    if (id > kMaxNotificationId)
        return METAL_IRQ_NOT_HANDLED;
    g_mailbox.pending.store(0, std::memory_order_release);
    // Keeps the link object from being destroyed between the test of the pointer and the signal.
    std::lock_guard<std::mutex> lock(g_irqTargetMutex);
    // One wake-up of the link thread at a time: interrupts that arrive before it has started
    // processing are served by that processing (it takes every message pending by then).
    if (g_irqTarget && !g_irqTarget->m_irqQueued.exchange(true, std::memory_order_acq_rel))
        emit g_irqTarget->evIrqHandler();
    return METAL_IRQ_HANDLED;
}

void OpenAMPManager::onIrqhandler()
{
    // Cleared before the messages are taken: an interrupt after this point wakes us again.
    m_irqQueued.exchange(false, std::memory_order_acq_rel);
    // Once the shutdown has begun, the devices belong to the teardown.
    if (!m_rproc || m_stopping)
        return;
    processNotifications(m_rproc);
}

void OpenAMPManager::processNotifications(remoteproc *rproc)
{
    // The frames of this notification are handed over together (sample blocks maybe later).
    refreshReceivers();
    // While the depth is above 0, notifyReceived() leaves the receiver look-up and the flush to
    // this method.
    ++m_notificationDepth;
    // The receive callbacks run inside this call and fill m_received.
    remoteproc_get_notification(rproc, RSC_NOTIFY_ID_ANY);
    --m_notificationDepth;
    flushReceived();
}

// Polling counterpart of the interrupt path: swaps the pending flag to 1 with interrupts disabled
// and processes only when it was 0. The result is 0 whether or not something was waiting.
int OpenAMPManager::pollNotification(remoteproc *rproc)
{
    const unsigned flags = metal_irq_save_disable();
    if (!g_mailbox.pending.exchange(1)) {
        // Interrupts are enabled again before processing, so a notification arriving meanwhile can
        // set the flag for the next poll.
        metal_irq_restore_enable(flags);
        if (OpenAMPManager *link = existingInstance())
            link->processNotifications(rproc);
        else
            remoteproc_get_notification(rproc, RSC_NOTIFY_ID_ANY);
        return 0;
    }
    metal_irq_restore_enable(flags);
    return 0;
}

int OpenAMPManager::platformNotify(remoteproc *rproc, std::uint32_t)
{
    const auto *priv = rproc ? static_cast<const RprocPrivate *>(rproc->priv) : nullptr;
    // Written before the doorbell, so that the value is in place when the co-processor reacts to
    // it.
    metal_io_write32(g_notifyShm.io, kNotifyValue, priv ? priv->cpuIndex : 0);
    // The co-processor may still be busy with our previous doorbell: wait, but not for ever.
    for (std::uint32_t i = 0; i < kBusyReadLimit; ++i) {
        if (metal_io_read32(g_mailbox.io, kMailboxBusy) == 0) {
            metal_io_write32(g_mailbox.io, kMailboxDoorbell, 1);
            return 0;
        }
    }
    // After 0xFFFFFF reads (16,777,215) the mailbox was still busy; the doorbell has not been
    // rung.
    return -1;
}

// Translates an address within the region of the row's resource table. If one of the two addresses
// is unknown, it is taken from the other: with da = 0x42F00070 and pa unknown, pa becomes
// 0x42F00070 as well. Both unknown, or no open region, gives null.
void *OpenAMPManager::platformMmap(remoteproc *rproc, std::uint64_t *pa, std::uint64_t *da,
                                   std::size_t, unsigned, MetalIoRegion **io)
{
    const auto *priv = rproc ? static_cast<const RprocPrivate *>(rproc->priv) : nullptr;
    MetalIoRegion *region = priv ? priv->row[0].io : nullptr;
    if (!pa || !da || (*pa == METAL_BAD_PHYS && *da == METAL_BAD_PHYS) || !region)
        return nullptr;
    if (*pa == METAL_BAD_PHYS)
        *pa = *da;
    if (*da == METAL_BAD_PHYS)
        *da = *pa;
    if (io)
        *io = region;
    return metal_io_phys_to_virt(region, *pa);
}

// ---- name service, endpoints, frames -------------------------------------------------------

void OpenAMPManager::onNameServiceBind(rpmsg_device *rdev, const char *name, std::uint32_t dest)
{
    // The announcement of this one service creates both endpoints, with the same destination
    // address; other names are ignored.
    if (!name || std::strcmp(name, "rpmsg-service-1") != 0)
        return;
    rpmsg_create_ept(&g_service0, rdev, "rpmsg-service-0", kService0Address, dest,
                     &OpenAMPManager::onService0Received, &OpenAMPManager::onService0Unbind);
    rpmsg_create_ept(&g_service1, rdev, "rpmsg-service-1", kService1Address, dest,
                     &OpenAMPManager::onService1Received, &OpenAMPManager::onService1Unbind);
    if (OpenAMPManager *link = existingInstance())
        link->connectToCM33(true);
}

// Going up sends the time and two settings words to the co-processor, and reports the link to
// observers only once that message has been accepted. Going down just clears the flag.
void OpenAMPManager::connectToCM33(bool up)
{
    m_connected = up;
    if (!up)
        return;
    // Defaults, used when no application object is set or it has no settings object among its
    // direct children.
    quint16 word9 = CM33PersistentSettings::defaultWord(9);
    quint16 word10 = CM33PersistentSettings::defaultWord(10);
    if (m_applicationManager) {
        if (auto *settings = m_applicationManager->findChild<CM33PersistentSettings *>(
                QString(), Qt::FindDirectChildrenOnly)) {
            word9 = settings->persistentWord9();
            word10 = settings->persistentWord10();
        }
    }
    const auto bytes = Cm33SyncMessage::make(util::TimeUtils::monotonicRawMicros(), word9, word10).toBytes();
    if (sendOnEndpoint(g_service1, kService1Address, bytes.data(), int(bytes.size())) < 0)
        return;
    emit communicationStatus(true);
    // A repeated announcement finds the timer already made and only restarts it.
    if (!m_syncTimer) {
        m_syncTimer = new QTimer(this);
        connect(m_syncTimer, &QTimer::timeout, this, &OpenAMPManager::syncTimeWithCM33);
        m_syncTimer->setInterval(10000);
    }
    m_syncTimer->start();
}

int OpenAMPManager::onService0Received(rpmsg_endpoint *, void *data, std::size_t length,
                                       std::uint32_t, void *)
{
    // A frame whose size field promises more than was delivered is dropped: nothing is read
    // past the delivered bytes.
    auto frame = Cm33Frame::parse(data, length);
    if (!frame)
        return 0;
    if (OpenAMPManager *link = existingInstance())
        link->notifyReceived(frame->methodID, frame->size, std::move(frame->payload));
    return 0;
}

// Service 1 is the sending direction for frames; whatever arrives on it is accepted and dropped.
int OpenAMPManager::onService1Received(rpmsg_endpoint *, void *, std::size_t, std::uint32_t, void *)
{
    return 0;
}

void OpenAMPManager::onService0Unbind(rpmsg_endpoint *ept)
{
    unbindEndpoint(ept);
}

void OpenAMPManager::onService1Unbind(rpmsg_endpoint *ept)
{
    unbindEndpoint(ept);
}

// Shared by both unbind callbacks. Destroying and resetting happen under the exclusive lock, so a
// send sees the endpoint either before or after both steps.
void OpenAMPManager::unbindEndpoint(rpmsg_endpoint *ept)
{
    // A send on another thread may be reading the endpoint.
    std::unique_lock<std::shared_mutex> lock;
    if (OpenAMPManager *link = existingInstance())
        lock = std::unique_lock<std::shared_mutex>(link->m_linkLock);
    rpmsg_destroy_ept(ept);
    *ept = rpmsg_endpoint();
}

// Takes one frame from the receive callback: emits it singly, queues it for the batch, or both,
// depending on who is connected. Outside a notification it looks up the receivers and flushes by
// itself.
void OpenAMPManager::notifyReceived(std::uint16_t methodID, std::uint16_t size, QByteArray &&payload)
{
    if (m_notificationDepth == 0)
        refreshReceivers();
    // Observers of single frames share the payload; the application's dispatch takes batches.
    if (m_singleFrameReceivers)
        emit openAMPNotifyRecivedData(int(methodID), int(size), payload);
    if (!m_batchReceivers)
        return; // nobody takes batches: keep nothing
    // Sticky until the next hand-over: a single frame of another kind releases the sample blocks
    // waiting with it.
    if (methodID != cm33::SampleBlock)
        m_receivedPrompt = true;
    m_received.push_back({int(methodID), int(size), std::move(payload), util::TimeUtils::monotonicMicros()});
    if (m_notificationDepth == 0)
        flushReceived();
}

void OpenAMPManager::refreshReceivers()
{
    // Looked up once per notification, not per frame: the look-up is not free.
    static const QMetaMethod single = QMetaMethod::fromSignal(&OpenAMPManager::openAMPNotifyRecivedData);
    static const QMetaMethod batch = QMetaMethod::fromSignal(&OpenAMPManager::openAMPNotifyRecivedFrames);
    // A connection made in the middle of a notification counts from the next one on.
    m_singleFrameReceivers = isSignalConnected(single);
    m_batchReceivers = isSignalConnected(batch);
}

void OpenAMPManager::flushReceived()
{
    if (m_received.empty())
        return;
    // Sample blocks stream steadily: handing over those of a few notifications together halves
    // the GUI thread's wake-ups. Anything else (keys, battery, sensors) goes at once.
    const std::int64_t now = util::TimeUtils::monotonicRawMicros() / 1000;
    // -1 means nothing is held. Example: first held at 1000 ms, a flush at 1020 keeps waiting (20
    // < 30), one at 1031 hands over. Without further notifications the timer does it at about
    // 1045.
    if (m_heldSinceMs < 0)
        m_heldSinceMs = now;
    if (!m_receivedPrompt && now - m_heldSinceMs < kHandoverHoldMs) {
        if (!m_handoverTimer) {
            m_handoverTimer = new QTimer(this);
            m_handoverTimer->setSingleShot(true);
            m_handoverTimer->setTimerType(Qt::PreciseTimer);
            connect(m_handoverTimer, &QTimer::timeout, this, &OpenAMPManager::handOverReceived);
        }
        // Not restarted while it runs, so the limit counts from the first block held.
        if (!m_handoverTimer->isActive())
            m_handoverTimer->start(kHandoverLimitMs);
        return;
    }
    handOverReceived();
}

// Reached directly from a flush or from the timer. Stopping the timer and resetting the hold state
// makes the next batch start its own waiting time.
void OpenAMPManager::handOverReceived()
{
    if (m_handoverTimer)
        m_handoverTimer->stop();
    m_heldSinceMs = -1;
    m_receivedPrompt = false;
    if (m_handover->post(m_received))
        emit openAMPNotifyRecivedFrames();
}

// Puts header and payload into one buffer and sends it on service 1. The connected check is only
// an early exit; sendOnEndpoint() checks again under the lock, because the link may close in
// between.
int OpenAMPManager::sendToCM33(int methodID, int size, const void *payload)
{
    if (!m_connected)
        return kNotConnected;
    // A size that is not a 16-bit count, or one without data, would read outside the caller's
    // buffer.
    if (size < 0 || size > 0xFFFF || (size > 0 && !payload))
        return RPMSG_ERR_PARAM;
    const std::size_t total = Cm33Frame::kHeaderSize + std::size_t(size);
    auto *buffer = new (std::nothrow) std::uint8_t[total];
    if (!buffer)
        return kNoMemory;
    Cm33Frame::buildInto(buffer, std::uint16_t(methodID), std::uint16_t(size), payload);
    step(LinkStep::SendChecked);
    const int ret = sendOnEndpoint(g_service1, kService1Address, buffer, int(total));
    delete[] buffer;
    return ret;
}

int OpenAMPManager::sendOnEndpoint(rpmsg_endpoint &endpoint, std::uint32_t src, const void *data,
                                   int length)
{
    // Held until the message is queued: the release waits for it, and a send that comes later
    // finds no device.
    std::shared_lock<std::shared_mutex> lock(m_linkLock);
    if (!m_rvdev)
        return kNotConnected;
    const std::uint32_t dest = endpoint.dest_addr;
    if (dest == RPMSG_ADDR_ANY)
        return RPMSG_ERR_ADDR;
    // The last argument lets the call wait for a free transmit buffer.
    return rpmsg_send_offchannel_raw(&endpoint, src, dest, data, length, 1);
}

void OpenAMPManager::setStepHook(StepHook hook)
{
    // Swapped atomically as a shared pointer: a step running on another thread keeps the old hook
    // alive until it returns.
    std::atomic_store(&m_stepHook, hook ? std::make_shared<const StepHook>(std::move(hook))
                                        : std::shared_ptr<const StepHook>());
}

void OpenAMPManager::step(LinkStep at) const
{
    if (const auto hook = std::atomic_load(&m_stepHook))
        (*hook)(at);
}

// ---- power-off and teardown ----------------------------------------------------------------

void OpenAMPManager::shutdownCM33(int reason)
{
    // The exchange lets one caller alone carry out the power-off and makes sendToCM33() refuse new
    // frames. The message below still gets out, because sendOnEndpoint() does not look at this
    // flag.
    if (m_connected.exchange(false)) {
        m_stopping = true;
        const auto bytes = Cm33PowerOffMessage::make(reason).toBytes();
        sendOnEndpoint(g_service0, kService0Address, bytes.data(), int(bytes.size()));
        // Gives the co-processor time to receive the message before its link disappears.
        std::this_thread::sleep_for(kPowerOffWait);
        runOnLinkThread([this] { releaseLink(); });
    }
    if (m_metalUp) {
        metal_finish();
        m_metalUp = false;
    }
}

// Runs the work on the link thread and returns when it is done. It is called directly when already
// there, where a blocking queued call would deadlock, and when that thread is not running, where
// the call would never be taken up.
void OpenAMPManager::runOnLinkThread(const std::function<void()> &work)
{
    QThread *linkThread = thread();
    if (linkThread == QThread::currentThread() || !linkThread || !linkThread->isRunning()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

// The rpmsg device goes first, since its removal still uses the remoteproc. Both removals return
// at once when there is nothing left, so a second call, as from the destructor after a shutdown,
// does no harm.
void OpenAMPManager::releaseLink()
{
    m_stopping = true;
    if (m_syncTimer)
        m_syncTimer->stop();
    removeRpmsgDevice();
    removeRemoteproc();
}

void OpenAMPManager::removeRpmsgDevice()
{
    if (!m_rvdev)
        return;
    if (m_rproc && m_rproc->rsc_io)
        metal_io_write8(m_rproc->rsc_io, kRscVdevStatus, 0);
    // No send is between its look at the endpoint and its message while this holds.
    std::unique_lock<std::shared_mutex> lock(m_linkLock);
    // The device lets go of the endpoints before they are reset below.
    rpmsg_deinit_vdev(m_rvdev);
    step(LinkStep::DeviceDeinitialised);
    g_service0 = rpmsg_endpoint();
    g_service1 = rpmsg_endpoint();
    step(LinkStep::EndpointsCleared);
    remoteproc_remove_virtio(m_rproc, m_vdev);
    delete m_rvdev;
    // Cleared while the lock is held: a send that was waiting for it finds no device and returns
    // kNotConnected.
    m_rvdev = nullptr;
    m_vdev = nullptr;
    step(LinkStep::DeviceFreed);
}

void OpenAMPManager::removeRemoteproc()
{
    if (!m_rproc)
        return;
    auto *priv = static_cast<RprocPrivate *>(m_rproc->priv);
    if (priv)
        for (int i = 0; i < 3; ++i)
            closePlatformDevice(m_rproc, priv->row[i]);
    // The private data is gone before remoteproc_remove() calls platformRemove(), which therefore
    // must not use the remoteproc's priv.
    delete priv;
    m_rproc->priv = nullptr;
    remoteproc_remove(m_rproc);
    delete m_rproc;
    m_rproc = nullptr;
}

// With two or more users only the count drops; the last one gives up the interrupt and the device.
void OpenAMPManager::platformRemove(remoteproc *)
{
    if (g_mailbox.users >= 2) {
        --g_mailbox.users;
        return;
    }
    releaseMailbox();
}

// Disables the interrupt before unregistering the handler. If unregistering fails, the device
// stays open and the count unchanged, since the handler may still use the region.
void OpenAMPManager::releaseMailbox()
{
    const int irq = g_mailbox.device ? g_mailbox.device->irq : -1;
    metal_irq_disable(irq);
    if (metal_irq_unregister(irq) == 0 || !g_mailbox.device) {
        closeMailboxDevice();
        g_mailbox.users = 0;
    }
}

void OpenAMPManager::MokingCM33Behaviour()
{
}

void OpenAMPManager::syncTimeWithCM33()
{
}
