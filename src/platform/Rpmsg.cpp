/*
 * Runs the host end of an rpmsg link on top of simulated virtqueues. Initialisation hooks the
 * receive loop onto the virtio device's notification and then, in the driver role, writes the
 * status byte that brings the remote side to life. Incoming messages are routed by destination
 * address to the name-service handling or to a registered endpoint, while sends reserve a buffer,
 * post a copy and kick the device. The endpoint list is guarded by the device lock, and sending
 * and teardown share a separate transmit lock.
 */
#include "platform/Rpmsg.h"

#include "platform/ResourceTableLayout.h"
#include "platform/SimulatedVirtqueues.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace platform {

namespace {
// Upper limit for a send that is asked to wait for a buffer. The transmit lock is held meanwhile,
// so other senders and rpmsg_deinit_vdev can be held up for as long.
constexpr auto kBufferWait = std::chrono::seconds(15);

rpmsg_virtio_device *owner(rpmsg_device *rdev)
{
    // rdev is the first member of its rpmsg_virtio_device.
    return reinterpret_cast<rpmsg_virtio_device *>(rdev);
}

// The caller must hold rdev->lock, since the list may change under other threads.
rpmsg_endpoint *findByAddr(rpmsg_device *rdev, std::uint32_t addr)
{
    for (auto *e : rdev->endpoints)
        if (e->addr == addr)
            return e;
    return nullptr;
}

// Needs rdev->lock held as well. Names need not be unique, because creation checks just the
// address; the first match in creation order wins.
rpmsg_endpoint *findByName(rpmsg_device *rdev, const char *name)
{
    for (auto *e : rdev->endpoints)
        if (std::strncmp(e->name, name, sizeof e->name) == 0)
            return e;
    return nullptr;
}

// Processes every message the remote side has posted: announcements go to the name service,
// the rest to the endpoint with the destination address; messages without endpoint are dropped.
void processReceived(rpmsg_virtio_device *rvdev)
{
    if (!rvdev->ready || !rvdev->vdev || !rvdev->vdev->queues)
        return;
    auto messages = rvdev->vdev->queues->hostTakeAll();
    rpmsg_device *rdev = &rvdev->rdev;
    for (auto &m : messages) {
        if (m.dst == SimulatedVirtqueues::kNameServiceAddress) {
            // Announcements have a fixed size; any other length is skipped before the fixed
            // offsets below are read.
            if (m.data.size() != SimulatedVirtqueues::kAnnouncementSize)
                continue;
            // The extra zero byte keeps the name terminated even if the sender filled the whole
            // name field.
            char name[SimulatedVirtqueues::kNameSize + 1] = {};
            std::memcpy(name, m.data.data(), SimulatedVirtqueues::kNameSize);
            std::uint32_t addr = 0, flags = 0;
            for (int i = 0; i < 4; ++i) {
                // Little-endian on the wire: the bytes 00 04 00 00 give 0x400.
                addr |= std::uint32_t(m.data[SimulatedVirtqueues::kNameSize + i]) << (8 * i);
                flags |= std::uint32_t(m.data[SimulatedVirtqueues::kNameSize + 4 + i]) << (8 * i);
            }
            if (flags == SimulatedVirtqueues::kAnnounceDestroy) {
                rpmsg_endpoint *ept = nullptr;
                {
                    // The lock covers the lookup and the address reset but not the callback, which
                    // may then destroy or create endpoints without locking the same mutex twice.
                    std::lock_guard<std::mutex> lock(rdev->lock);
                    ept = findByName(rdev, name);
                    if (ept)
                        ept->dest_addr = RPMSG_ADDR_ANY;
                }
                if (ept && ept->ns_unbind_cb)
                    ept->ns_unbind_cb(ept);
            } else if (rdev->ns_bind_cb) {
                // Flags other than destroy count as a new service. No lock is held here, so the
                // callback can call rpmsg_create_ept directly.
                rdev->ns_bind_cb(rdev, name, addr);
            }
            continue;
        }
        rpmsg_endpoint *ept = nullptr;
        {
            std::lock_guard<std::mutex> lock(rdev->lock);
            ept = findByAddr(rdev, m.dst);
        }
        if (ept && ept->cb)
            ept->cb(ept, m.data.data(), m.data.size(), m.src, ept->priv);
    }
}
} // namespace

void rpmsg_virtio_init_shm_pool(rpmsg_virtio_shm_pool *pool, void *base, std::size_t size)
{
    if (!pool)
        return;
    pool->base = base;
    pool->size = size;
}

int rpmsg_init_vdev(rpmsg_virtio_device *rvdev, virtio_device *vdev, rpmsg_ns_bind_cb nsBind,
                    MetalIoRegion *shmIo, rpmsg_virtio_shm_pool *pool)
{
    if (!rvdev || !vdev || !vdev->queues)
        return RPMSG_ERR_PARAM;
    if (vdev->role == VIRTIO_DEV_DRIVER && (!pool || !pool->base || !shmIo))
        return RPMSG_ERR_PARAM;
    // The buffers of both directions must fit into the pool.
    if (pool && pool->size < vdev->queues->bufferSize() * 2)
        return RPMSG_ERR_NO_MEM;
    rvdev->vdev = vdev;
    rvdev->shm_io = shmIo;
    rvdev->shpool = pool;
    rvdev->rdev.ns_bind_cb = nsBind;
    // The callback keeps a bare pointer, so rvdev must outlive the registration, which
    // rpmsg_deinit_vdev ends.
    vdev->on_notify = [rvdev] { processReceived(rvdev); };
    // Must precede the status write: that write can bring an announcement back at once, and
    // processReceived returns early while ready is false.
    rvdev->ready = true;
    // Driver role: tell the remote side that the device is up; it announces its services then.
    if (vdev->role == VIRTIO_DEV_DRIVER && vdev->rsc_io)
        metal_io_write8(vdev->rsc_io, vdev->status_offset, rsc::kStatusDriverOk);
    return RPMSG_SUCCESS;
}

void rpmsg_deinit_vdev(rpmsg_virtio_device *rvdev)
{
    if (!rvdev)
        return;
    std::list<rpmsg_endpoint *> endpoints;
    {
        std::lock_guard<std::mutex> lock(rvdev->rdev.lock);
        // Taking the list out under the lock leaves the device without endpoints, so a later
        // message finds no receiver.
        endpoints.swap(rvdev->rdev.endpoints);
    }
    for (auto *e : endpoints)
        e->rdev = nullptr;
    // Waits for a send in progress. A sender queued behind this lock then sees ready as false and
    // gets RPMSG_ERR_DEV_STATE.
    std::lock_guard<std::mutex> tx(rvdev->tx_lock);
    rvdev->ready = false;
    if (rvdev->vdev) {
        rvdev->vdev->on_notify = nullptr;
        rvdev->vdev = nullptr;
    }
}

rpmsg_device *rpmsg_virtio_get_rpmsg_device(rpmsg_virtio_device *rvdev)
{
    return rvdev ? &rvdev->rdev : nullptr;
}

int rpmsg_virtio_get_buffer_size(rpmsg_device *rdev)
{
    if (!rdev)
        return RPMSG_ERR_PARAM;
    auto *rvdev = owner(rdev);
    if (!rvdev->ready || !rvdev->vdev || !rvdev->vdev->queues)
        return RPMSG_ERR_DEV_STATE;
    return int(rvdev->vdev->queues->payloadCapacity());
}

int rpmsg_create_ept(rpmsg_endpoint *ept, rpmsg_device *rdev, const char *name, std::uint32_t src,
                     std::uint32_t dest, rpmsg_ept_cb cb, rpmsg_ns_unbind_cb unbind)
{
    if (!ept || !rdev)
        return RPMSG_ERR_PARAM;
    std::lock_guard<std::mutex> lock(rdev->lock);
    // An address belongs to one endpoint. If another one holds 0x400, a second request for 0x400
    // fails; the holder itself may call again and has its fields updated without a second list
    // entry.
    rpmsg_endpoint *holder = findByAddr(rdev, src);
    if (holder && holder != ept)
        return RPMSG_ERR_ADDR;
    // Clearing first and copying at most 31 characters leaves the 32-byte name terminated. The
    // priv field is left alone, so the owner sets it.
    std::memset(ept->name, 0, sizeof ept->name);
    if (name)
        std::strncpy(ept->name, name, sizeof ept->name - 1);
    ept->rdev = rdev;
    ept->addr = src;
    ept->dest_addr = dest;
    ept->cb = cb;
    ept->ns_unbind_cb = unbind;
    if (!holder)
        rdev->endpoints.push_back(ept);
    return RPMSG_SUCCESS;
}

void rpmsg_destroy_ept(rpmsg_endpoint *ept)
{
    if (!ept || !ept->rdev)
        return;
    // The guard refers to the mutex itself, so clearing ept->rdev below does not disturb the
    // unlock. A repeated destroy returns early on the null rdev.
    std::lock_guard<std::mutex> lock(ept->rdev->lock);
    ept->rdev->endpoints.remove(ept);
    ept->rdev = nullptr;
    ept->addr = RPMSG_ADDR_ANY;
    ept->dest_addr = RPMSG_ADDR_ANY;
}

int rpmsg_send_offchannel_raw(rpmsg_endpoint *ept, std::uint32_t src, std::uint32_t dst,
                              const void *data, int length, int wait)
{
    if (!ept || !ept->rdev || dst == RPMSG_ADDR_ANY || length < 0 || (length > 0 && !data))
        return RPMSG_ERR_PARAM;
    auto *rvdev = owner(ept->rdev);
    std::lock_guard<std::mutex> tx(rvdev->tx_lock);
    // Tested under tx_lock because teardown clears these fields under the same lock.
    if (!rvdev->ready || !rvdev->vdev || !rvdev->vdev->queues)
        return RPMSG_ERR_DEV_STATE;
    auto &queues = *rvdev->vdev->queues;
    if (std::size_t(length) > queues.payloadCapacity())
        return RPMSG_ERR_BUFF_SIZE;
    // With wait set this blocks for up to 15 seconds; with 0 a full queue fails immediately with
    // RPMSG_ERR_NO_BUFF.
    if (!queues.hostReserveTxBuffer(wait ? std::chrono::milliseconds(kBufferWait)
                                         : std::chrono::milliseconds(0)))
        return RPMSG_ERR_NO_BUFF;
    SimulatedVirtqueues::Message m;
    m.src = src;
    m.dst = dst;
    const auto *p = static_cast<const std::uint8_t *>(data);
    // The payload is copied, so the caller may reuse its memory after the return. Null data is
    // allowed for length 0.
    m.data.assign(p, p + length);
    queues.hostPost(std::move(m));
    rvdev->vdev->kick(); // a kick that cannot ring leaves the message queued for the next one
    return length;
}

} // namespace platform
