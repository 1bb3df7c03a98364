/*
 * Keeps the record of a remote processor and leads from its resource table to a working virtio
 * device. Memory regions are looked up by physical or device address in the record's list.
 * remoteproc_set_rsc_table() has to succeed before remoteproc_create_virtio(), which reads the
 * table to find the vring region and its attached queues. Kicks leave through the notify
 * operation, and incoming notifications reach the device's on_notify callback. The record's mutex
 * guards its lists and table fields while they are searched or changed.
 */
#include "platform/Remoteproc.h"

#include "platform/ResourceTableLayout.h"
#include "platform/SimulatedVirtqueues.h"

#include <cstring>

namespace platform {

namespace {
// Assembles the value byte by byte, so neither the alignment of the table nor the host's byte
// order matters: bytes 34 12 00 00 give 0x1234.
std::uint32_t le32(const void *base, std::size_t offset)
{
    const auto *p = static_cast<const std::uint8_t *>(base) + offset;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
           | (std::uint32_t(p[3]) << 24);
}

remoteproc_mem *memByPa(remoteproc *rproc, std::uint64_t pa)
{
    // Testing pa - m->pa after the lower bound avoids computing the region's end, which could
    // overflow. If regions overlap, the first in the list wins.
    for (auto *m : rproc->mems)
        if (pa >= m->pa && pa - m->pa < m->size)
            return m;
    return nullptr;
}

remoteproc_mem *memByDa(remoteproc *rproc, std::uint64_t da)
{
    for (auto *m : rproc->mems)
        if (da >= m->da && da - m->da < m->size)
            return m;
    return nullptr;
}
} // namespace

int virtio_device::kick()
{
    if (!rproc || !rproc->ops || !rproc->ops->notify)
        return -1;
    return rproc->ops->notify(rproc, notifyid);
}

remoteproc *remoteproc_init(remoteproc *rproc, const remoteproc_ops *ops, void *priv)
{
    if (!rproc || !ops || !ops->init)
        return nullptr;
    return ops->init(rproc, ops, priv);
}

int remoteproc_remove(remoteproc *rproc)
{
    if (!rproc)
        return -22;
    {
        std::lock_guard<std::recursive_mutex> lock(rproc->lock);
        if (!rproc->vdevs.empty())
            return -16; // virtio devices must go first
    }
    if (rproc->ops && rproc->ops->remove)
        rproc->ops->remove(rproc);
    return 0;
}

void *remoteproc_mmap(remoteproc *rproc, std::uint64_t *pa, std::uint64_t *da, std::size_t size,
                      unsigned attribute, MetalIoRegion **io)
{
    if (!rproc)
        return nullptr;
    // A platform mmap operation replaces the lookup below entirely and is called without the lock.
    if (rproc->ops && rproc->ops->mmap)
        return rproc->ops->mmap(rproc, pa, da, size, attribute, io);
    std::lock_guard<std::recursive_mutex> lock(rproc->lock);
    std::uint64_t lpa = pa ? *pa : METAL_BAD_PHYS;
    std::uint64_t lda = da ? *da : METAL_BAD_PHYS;
    remoteproc_mem *mem = nullptr;
    // The physical address takes precedence when both are given; the device address is then passed
    // back unchanged. A null pointer counts as an unknown address.
    if (lpa != METAL_BAD_PHYS)
        mem = memByPa(rproc, lpa);
    else if (lda != METAL_BAD_PHYS)
        mem = memByDa(rproc, lda);
    if (!mem || !mem->io)
        return nullptr;
    // The missing address keeps the same distance from its base: with pa base 0x38000000 and da
    // base 0x10000000, da 0x10000040 gives pa 0x38000040. The caller's values are written only
    // after the size check.
    if (lpa == METAL_BAD_PHYS)
        lpa = mem->pa + (lda - mem->da);
    if (lda == METAL_BAD_PHYS)
        lda = mem->da + (lpa - mem->pa);
    if (lpa - mem->pa + size > mem->size)
        return nullptr;
    if (pa)
        *pa = lpa;
    if (da)
        *da = lda;
    if (io)
        *io = mem->io;
    return metal_io_phys_to_virt(mem->io, lpa);
}

int remoteproc_set_rsc_table(remoteproc *rproc, void *table, std::size_t size)
{
    if (!rproc || !table || size < rsc::kSize)
        return -22;
    if (le32(table, 0) != rsc::kVersion)
        return -22;
    std::lock_guard<std::recursive_mutex> lock(rproc->lock);
    rproc->rsc_table = table;
    rproc->rsc_len = size;
    rproc->rsc_io = nullptr;
    // Finds the I/O region whose memory holds the table's first byte, since the status offset is
    // later computed against it. Without such a region rsc_io stays null and
    // remoteproc_create_virtio() refuses to run.
    for (auto *m : rproc->mems) {
        auto *base = static_cast<char *>(m->io ? m->io->virt(0) : nullptr);
        if (base && table >= static_cast<void *>(base) && static_cast<char *>(table) < base + m->size)
            rproc->rsc_io = m->io;
    }
    return rproc->rsc_io ? 0 : -22;
}

MetalIoRegion *remoteproc_get_io_with_pa(remoteproc *rproc, std::uint64_t pa)
{
    if (!rproc)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(rproc->lock);
    auto *mem = memByPa(rproc, pa);
    return mem ? mem->io : nullptr;
}

virtio_device *remoteproc_create_virtio(remoteproc *rproc, int vdevIndex, unsigned role,
                                        void (*resetCallback)(virtio_device *))
{
    if (!rproc || !rproc->rsc_table || !rproc->rsc_io || vdevIndex != 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(rproc->lock);
    const void *t = rproc->rsc_table;
    const std::uint32_t count = le32(t, 4);
    // Reads the array of entry offsets no further than the table's length, whatever count claims.
    // Entries that reach past the end or are not rpmsg devices are skipped; the first match
    // decides the result.
    for (std::uint32_t i = 0; i < count && rsc::kOffsetsAt + 4 * i + 4 <= rproc->rsc_len; ++i) {
        const std::uint32_t at = le32(t, rsc::kOffsetsAt + 4 * i);
        if (at + rsc::kVdevVrings + 2 * rsc::kVringEntrySize > rproc->rsc_len)
            continue;
        if (le32(t, at) != rsc::kTypeVdev || le32(t, at + 4) != rsc::kVirtioIdRpmsg)
            continue;
        // The first vring's device address names the vring region; the desktop back end hangs
        // the virtqueues on it.
        const std::uint32_t vringDa = le32(t, at + rsc::kVdevVrings);
        auto *mem = memByDa(rproc, vringDa);
        if (!mem || !mem->io)
            return nullptr;
        // The attachment is untyped and the cast checks nothing, so whatever is hung on a vring
        // region must be a SimulatedVirtqueues.
        auto queues = std::static_pointer_cast<SimulatedVirtqueues>(mem->io->attachment());
        if (!queues)
            return nullptr;
        auto *vdev = new virtio_device;
        vdev->index = vdevIndex;
        vdev->role = role;
        vdev->notifyid = le32(t, at + rsc::kVdevNotifyId);
        vdev->rproc = rproc;
        vdev->rsc_io = rproc->rsc_io;
        // Counted from the start of the I/O region, not of the table: a table at 0x100 with its
        // entry at 0x20 gives 0x120 plus kVdevStatus.
        vdev->status_offset = std::size_t(static_cast<const char *>(t) + at + rsc::kVdevStatus
                                          - static_cast<const char *>(rproc->rsc_io->virt(0)));
        vdev->reset_cb = resetCallback;
        vdev->queues = std::move(queues);
        rproc->vdevs.push_back(vdev);
        return vdev;
    }
    return nullptr;
}

void remoteproc_remove_virtio(remoteproc *rproc, virtio_device *vdev)
{
    if (!rproc || !vdev)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(rproc->lock);
        rproc->vdevs.remove(vdev);
    }
    // Deleted after unlinking and outside the lock, so destroying the callback and the queue
    // reference does not run under the mutex. The caller's pointer is invalid from here on.
    delete vdev;
}

int remoteproc_get_notification(remoteproc *rproc, std::uint32_t notifyid)
{
    if (!rproc)
        return -22;
    std::list<virtio_device *> vdevs;
    {
        std::lock_guard<std::recursive_mutex> lock(rproc->lock);
        // The list is copied so that the callbacks run without the lock and may change the list
        // without disturbing this loop. An id that matches no device still returns 0.
        vdevs = rproc->vdevs;
    }
    for (auto *vdev : vdevs)
        if ((notifyid == RSC_NOTIFY_ID_ANY || notifyid == vdev->notifyid) && vdev->on_notify)
            vdev->on_notify();
    return 0;
}

} // namespace platform
