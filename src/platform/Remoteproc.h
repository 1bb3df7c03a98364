#pragma once

// The part of OpenAMP's remoteproc layer that the co-processor link uses: the remote processor
// record with its operations and memory list, the resource table, the virtio device and the
// notification entry point. Written against our Metal.h; the desktop back end finds the
// simulated virtqueues on the vring region named by the resource table.

#include "platform/Metal.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <functional>

namespace platform {

class SimulatedVirtqueues;
struct remoteproc;
struct virtio_device;

constexpr std::uint64_t METAL_BAD_PHYS = ~std::uint64_t(0);
constexpr std::uint32_t RSC_NOTIFY_ID_ANY = 0xFFFFFFFFu;
constexpr unsigned VIRTIO_DEV_DRIVER = 0;
constexpr unsigned VIRTIO_DEV_DEVICE = 1;

struct remoteproc_mem
{
    std::uint64_t pa = 0;
    std::uint64_t da = 0;
    std::size_t size = 0;
    char name[32 + 1] = {};
    MetalIoRegion *io = nullptr;
};

// Operations of a remote processor. Those left empty take the library's defaults.
struct remoteproc_ops
{
    remoteproc *(*init)(remoteproc *rproc, const remoteproc_ops *ops, void *arg) = nullptr;
    void (*remove)(remoteproc *rproc) = nullptr;
    void *(*mmap)(remoteproc *rproc, std::uint64_t *pa, std::uint64_t *da, std::size_t size,
                  unsigned attribute, MetalIoRegion **io) = nullptr;
    int (*notify)(remoteproc *rproc, std::uint32_t id) = nullptr;
};

struct remoteproc
{
    const remoteproc_ops *ops = nullptr;
    void *priv = nullptr;
    std::list<remoteproc_mem *> mems;
    void *rsc_table = nullptr;
    std::size_t rsc_len = 0;
    MetalIoRegion *rsc_io = nullptr;
    std::list<virtio_device *> vdevs;
    std::recursive_mutex lock;
};

struct virtio_device
{
    int index = 0;
    unsigned role = VIRTIO_DEV_DRIVER;
    std::uint32_t notifyid = 0;
    remoteproc *rproc = nullptr;
    MetalIoRegion *rsc_io = nullptr;
    std::size_t status_offset = 0;
    void (*reset_cb)(virtio_device *) = nullptr;
    std::shared_ptr<SimulatedVirtqueues> queues;
    // Set by the rpmsg layer: process what the remote side has posted.
    std::function<void()> on_notify;
    // Kick the remote side (through the remoteproc's notify operation).
    int kick();
};

remoteproc *remoteproc_init(remoteproc *rproc, const remoteproc_ops *ops, void *priv);
int remoteproc_remove(remoteproc *rproc);
// Maps a physical or device address; an all-ones address is filled from the other one.
void *remoteproc_mmap(remoteproc *rproc, std::uint64_t *pa, std::uint64_t *da, std::size_t size,
                      unsigned attribute, MetalIoRegion **io);
int remoteproc_set_rsc_table(remoteproc *rproc, void *table, std::size_t size);
MetalIoRegion *remoteproc_get_io_with_pa(remoteproc *rproc, std::uint64_t pa);
virtio_device *remoteproc_create_virtio(remoteproc *rproc, int vdevIndex, unsigned role,
                                        void (*resetCallback)(virtio_device *));
void remoteproc_remove_virtio(remoteproc *rproc, virtio_device *vdev);
// Processes the notifications of one id, or of all with RSC_NOTIFY_ID_ANY.
int remoteproc_get_notification(remoteproc *rproc, std::uint32_t notifyid);

} // namespace platform
