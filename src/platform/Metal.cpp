/*
 * Keeps simulated devices in a table by bus and name and, once metal_init has been called, hands
 * out raw pointers to them; registers and memory are then reached through a device's regions.
 * Interrupts go a separate way: raiseIrq queues a number, and one thread takes the numbers in
 * order and calls the handler registered for each. A handler must be both registered and enabled
 * to be called, and a global mask can hold back the whole queue. The table and the interrupt
 * controller each have their own mutex.
 */
#include "platform/Metal.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace platform {

namespace {

struct DeviceTable
{
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<metal_device>> devices;
    // Devices handed out keep their memory while open, even if the hardware goes.
    std::map<metal_device *, std::shared_ptr<metal_device>> open;
    int initCount = 0;
};

DeviceTable &table()
{
    static DeviceTable t;
    return t;
}

// Interrupt delivery: one thread, as libmetal's interrupt thread on the instrument.
class InterruptController
{
public:
    // The stop flag is set under the mutex so that the thread cannot miss it between testing its
    // condition and going to sleep. Interrupts still queued are dropped, while a handler already
    // running is waited for.
    ~InterruptController()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // A number holds one handler, and a second registration is refused instead of replacing the
    // first. A new entry starts disabled; interrupts dispatched before it is enabled wait in
    // m_pending.
    int registerHandler(int irq, metal_irq_handler handler, void *arg)
    {
        if (irq < 0 || !handler)
            return -22;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_handlers.count(irq))
            return -16;
        m_handlers[irq] = Entry{handler, arg, false};
        return 0;
    }

    // On return the handler is not running and will not be called again, so its argument may be
    // freed. m_mutex is released before the wait, because the running handler may itself need it.
    // Not to be called from a handler: the interrupt thread already holds m_dispatchMutex then.
    int unregisterHandler(int irq)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_handlers.erase(irq))
                return -22;
            m_pending.erase(irq);
        }
        // Wait for a call in progress.
        std::lock_guard<std::mutex> dispatch(m_dispatchMutex);
        return 0;
    }

    void setEnabled(int irq, bool enabled)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_handlers.find(irq);
        if (it == m_handlers.end())
            return;
        it->second.enabled = enabled;
        // Being a set, m_pending merges repeats: three interrupts dispatched while the number was
        // disabled give one call after enabling.
        if (enabled && m_pending.erase(irq)) {
            m_queue.push_back(irq);
            m_cond.notify_all();
        }
    }

    // Returns the previous mask so that calls can nest: the outer call returns 0 and the inner one
    // 1, restore(1) keeps the mask and restore(0) lifts it. Interrupts raised meanwhile stay
    // queued one by one. A handler already running is not waited for.
    unsigned saveDisable()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const unsigned old = m_masked ? 1u : 0u;
        m_masked = true;
        return old;
    }

    void restore(unsigned flags)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_masked = flags != 0;
        m_cond.notify_all();
    }

    void raise(int irq)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Started by the first interrupt; the mutex held here keeps two callers from each starting
        // a thread.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_queue.push_back(irq);
        m_cond.notify_all();
    }

private:
    struct Entry
    {
        metal_irq_handler handler;
        void *arg;
        bool enabled;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_cond.wait(lock, [this] { return m_stop || (!m_queue.empty() && !m_masked); });
            if (m_stop)
                return;
            const int irq = m_queue.front();
            m_queue.pop_front();
            auto it = m_handlers.find(irq);
            if (it == m_handlers.end())
                continue; // nobody listens: the interrupt is lost, as on a line without handler
            if (!it->second.enabled) {
                m_pending.insert(irq);
                continue;
            }
            const Entry entry = it->second;
            // Taken before m_mutex is released: otherwise unregisterHandler could slip in between
            // and return although this copied entry is about to be called.
            std::unique_lock<std::mutex> dispatch(m_dispatchMutex);
            // The handler runs without m_mutex, so it can raise, enable or mask interrupts itself.
            lock.unlock();
            entry.handler(irq, entry.arg);
            dispatch.unlock();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::mutex m_dispatchMutex;
    std::condition_variable m_cond;
    std::map<int, Entry> m_handlers;
    std::deque<int> m_queue;
    std::set<int> m_pending;
    bool m_masked = false;
    bool m_stop = false;
    std::thread m_thread;
};

InterruptController &irqs()
{
    static InterruptController c;
    return c;
}

} // namespace

int metal_init(const metal_init_params &)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    ++table().initCount;
    return 0;
}

void metal_finish()
{
    std::lock_guard<std::mutex> lock(table().mutex);
    // Stops at zero, so a surplus call does not cancel a later metal_init.
    if (table().initCount > 0)
        --table().initCount;
}

int metal_device_open(const char *bus, const char *name, metal_device **device)
{
    if (!bus || !name || !device)
        return -22;
    auto &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.initCount <= 0)
        return -1;
    auto it = t.devices.find({bus, name});
    if (it == t.devices.end())
        return -19;
    *device = it->second.get();
    // One entry per device: opens are not counted, and a single close drops it.
    t.open[it->second.get()] = it->second;
    return 0;
}

void metal_device_close(metal_device *device)
{
    auto &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.open.erase(device);
}

MetalIoRegion *metal_device_io_region(metal_device *device, unsigned index)
{
    if (!device || index >= device->regions.size())
        return nullptr;
    return device->regions[index].get();
}

std::uint32_t metal_io_read32(MetalIoRegion *io, std::size_t offset)
{
    return io ? io->read32(offset) : 0;
}

void metal_io_write32(MetalIoRegion *io, std::size_t offset, std::uint32_t value)
{
    if (io)
        io->write32(offset, value);
}

std::uint8_t metal_io_read8(MetalIoRegion *io, std::size_t offset)
{
    return io ? io->read8(offset) : 0;
}

void metal_io_write8(MetalIoRegion *io, std::size_t offset, std::uint8_t value)
{
    if (io)
        io->write8(offset, value);
}

std::uint64_t metal_io_phys(MetalIoRegion *io, std::size_t offset)
{
    // With a size of 0x100, offset 0xFF is the last one that has an address.
    if (!io || io->physicalBase() == MetalIoRegion::kNoPhysical || offset >= io->size())
        return MetalIoRegion::kNoPhysical;
    return io->physicalBase() + offset;
}

void *metal_io_phys_to_virt(MetalIoRegion *io, std::uint64_t physical)
{
    if (!io)
        return nullptr;
    const long long offset = io->offsetOfPhysical(physical);
    // The sign is tested before the cast, which would turn a negative offset into a huge one.
    return offset < 0 ? nullptr : io->virt(std::size_t(offset));
}

std::size_t metal_io_region_size(MetalIoRegion *io)
{
    return io ? io->size() : 0;
}

int metal_irq_register(int irq, metal_irq_handler handler, void *arg)
{
    return irqs().registerHandler(irq, handler, arg);
}

int metal_irq_unregister(int irq)
{
    return irqs().unregisterHandler(irq);
}

void metal_irq_enable(int irq)
{
    irqs().setEnabled(irq, true);
}

void metal_irq_disable(int irq)
{
    irqs().setEnabled(irq, false);
}

unsigned metal_irq_save_disable()
{
    return irqs().saveDisable();
}

void metal_irq_restore_enable(unsigned flags)
{
    irqs().restore(flags);
}

namespace simhw {

void registerDevice(const std::shared_ptr<metal_device> &device)
{
    auto &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Replaces a device of the same bus and name; pointers already opened still lead to the old
    // one.
    t.devices[{device->bus, device->name}] = device;
}

void unregisterDevice(const std::string &bus, const std::string &name)
{
    auto &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.devices.erase({bus, name});
}

void raiseIrq(int irq)
{
    // Returns without waiting for the handler, which runs on the interrupt thread.
    irqs().raise(irq);
}

int initCount()
{
    std::lock_guard<std::mutex> lock(table().mutex);
    return table().initCount;
}

} // namespace simhw

} // namespace platform
