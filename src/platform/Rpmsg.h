#pragma once

// The part of OpenAMP's rpmsg layer that the co-processor link uses: the rpmsg device over a
// virtio device, its shared-memory pool, endpoints with their receive and unbind callbacks,
// the name-service announcements and the raw send.

#include "platform/Remoteproc.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

namespace platform {

constexpr std::uint32_t RPMSG_ADDR_ANY = 0xFFFFFFFFu;
constexpr int RPMSG_SUCCESS = 0;
constexpr int RPMSG_ERR_NO_MEM = -2002;
constexpr int RPMSG_ERR_NO_BUFF = -2003;
constexpr int RPMSG_ERR_PARAM = -2004;
constexpr int RPMSG_ERR_DEV_STATE = -2005;
constexpr int RPMSG_ERR_BUFF_SIZE = -2006;
constexpr int RPMSG_ERR_ADDR = -2007;

struct rpmsg_device;
struct rpmsg_endpoint;

using rpmsg_ept_cb = int (*)(rpmsg_endpoint *ept, void *data, std::size_t length,
                             std::uint32_t src, void *priv);
using rpmsg_ns_unbind_cb = void (*)(rpmsg_endpoint *ept);
using rpmsg_ns_bind_cb = void (*)(rpmsg_device *rdev, const char *name, std::uint32_t dest);

struct rpmsg_endpoint
{
    char name[32] = {};
    rpmsg_device *rdev = nullptr;
    std::uint32_t addr = RPMSG_ADDR_ANY;
    std::uint32_t dest_addr = RPMSG_ADDR_ANY;
    rpmsg_ept_cb cb = nullptr;
    rpmsg_ns_unbind_cb ns_unbind_cb = nullptr;
    void *priv = nullptr;
};

struct rpmsg_device
{
    std::mutex lock;
    std::list<rpmsg_endpoint *> endpoints;
    rpmsg_ns_bind_cb ns_bind_cb = nullptr;
};

struct rpmsg_virtio_shm_pool
{
    void *base = nullptr;
    std::size_t size = 0;
};

struct rpmsg_virtio_device
{
    rpmsg_device rdev;
    virtio_device *vdev = nullptr;
    MetalIoRegion *shm_io = nullptr;
    rpmsg_virtio_shm_pool *shpool = nullptr;
    std::mutex tx_lock; // serialises the transmit virtqueue
    bool ready = false;
};

void rpmsg_virtio_init_shm_pool(rpmsg_virtio_shm_pool *pool, void *base, std::size_t size);
int rpmsg_init_vdev(rpmsg_virtio_device *rvdev, virtio_device *vdev, rpmsg_ns_bind_cb nsBind,
                    MetalIoRegion *shmIo, rpmsg_virtio_shm_pool *pool);
void rpmsg_deinit_vdev(rpmsg_virtio_device *rvdev);
rpmsg_device *rpmsg_virtio_get_rpmsg_device(rpmsg_virtio_device *rvdev);
// Payload capacity of one buffer, or a negative error.
int rpmsg_virtio_get_buffer_size(rpmsg_device *rdev);

int rpmsg_create_ept(rpmsg_endpoint *ept, rpmsg_device *rdev, const char *name, std::uint32_t src,
                     std::uint32_t dest, rpmsg_ept_cb cb, rpmsg_ns_unbind_cb unbind);
void rpmsg_destroy_ept(rpmsg_endpoint *ept);
// Number of bytes sent, or a negative error. With wait set, waits for a free buffer.
int rpmsg_send_offchannel_raw(rpmsg_endpoint *ept, std::uint32_t src, std::uint32_t dst,
                              const void *data, int length, int wait);

} // namespace platform
