#pragma once

// The part of libmetal that the co-processor link uses: initialisation, platform devices with
// their I/O regions, register access and the device interrupt. The signatures follow what the
// link needs, so a build against the instrument's libraries can implement them as thin
// wrappers. The desktop back end keeps devices in a process-wide table that the simulated
// co-processor fills, and delivers interrupts on one interrupt thread of its own.

#include "platform/MetalIoRegion.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct metal_device
{
    std::string name;
    std::string bus;
    std::vector<std::shared_ptr<MetalIoRegion>> regions;
    int irq = -1; // the device's interrupt information; -1 when it has none
};

constexpr int METAL_LOG_INFO = 6;
using metal_log_handler = void (*)(int level, const char *message);

struct metal_init_params
{
    metal_log_handler log_handler = nullptr; // nullptr: the default handler
    int log_level = METAL_LOG_INFO;
};

int metal_init(const metal_init_params &params);
void metal_finish();

// 0 and the device, or a negative error (-19 when no such device exists).
int metal_device_open(const char *bus, const char *name, metal_device **device);
void metal_device_close(metal_device *device);
MetalIoRegion *metal_device_io_region(metal_device *device, unsigned index);

std::uint32_t metal_io_read32(MetalIoRegion *io, std::size_t offset);
void metal_io_write32(MetalIoRegion *io, std::size_t offset, std::uint32_t value);
std::uint8_t metal_io_read8(MetalIoRegion *io, std::size_t offset);
void metal_io_write8(MetalIoRegion *io, std::size_t offset, std::uint8_t value);
std::uint64_t metal_io_phys(MetalIoRegion *io, std::size_t offset);
void *metal_io_phys_to_virt(MetalIoRegion *io, std::uint64_t physical);
std::size_t metal_io_region_size(MetalIoRegion *io);

constexpr int METAL_IRQ_NOT_HANDLED = 0;
constexpr int METAL_IRQ_HANDLED = 1;
using metal_irq_handler = int (*)(int irq, void *arg);

int metal_irq_register(int irq, metal_irq_handler handler, void *arg);
// Returns once a handler call in progress has ended.
int metal_irq_unregister(int irq);
void metal_irq_enable(int irq);
void metal_irq_disable(int irq);
// Masks interrupt delivery process-wide; returns the state to restore.
unsigned metal_irq_save_disable();
void metal_irq_restore_enable(unsigned flags);

// Desktop back end: the simulated hardware's side.
namespace simhw {
void registerDevice(const std::shared_ptr<metal_device> &device);
void unregisterDevice(const std::string &bus, const std::string &name);
// Raises the interrupt; it is delivered on the interrupt thread to the registered handler,
// or kept pending while the interrupt is disabled.
void raiseIrq(int irq);
// Number of libmetal initialisations not yet finished (tests).
int initCount();
} // namespace simhw

} // namespace platform
