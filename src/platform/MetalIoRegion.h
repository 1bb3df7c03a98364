#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// One I/O region of a platform device: a block of device memory with its physical base.
// On the desktop the memory is ours; 32-bit words are accessed with sequentially consistent
// ordering, as device registers are. A simulated device may watch writes (a doorbell, an
// acknowledge, a status byte) and may answer reads of a register itself (register fakes).
//
// Thread safety: reads, writes and hook changes from any thread.
class MetalIoRegion
{
public:
    using WriteHook = std::function<void(std::size_t offset, std::uint32_t value)>;
    // Returns true and sets value to answer a read of a 32-bit word instead of the memory.
    using ReadHook = std::function<bool(std::size_t offset, std::uint32_t &value)>;

    static constexpr std::uint64_t kNoPhysical = ~std::uint64_t(0);

    MetalIoRegion(std::uint64_t physicalBase, std::size_t size);
    ~MetalIoRegion();
    MetalIoRegion(const MetalIoRegion &) = delete;
    MetalIoRegion &operator=(const MetalIoRegion &) = delete;

    std::uint64_t physicalBase() const { return m_phys; }
    std::size_t size() const { return m_size; }

    std::uint32_t read32(std::size_t offset) const;
    void write32(std::size_t offset, std::uint32_t value);
    std::uint8_t read8(std::size_t offset) const;
    void write8(std::size_t offset, std::uint8_t value);

    // Bulk access to plain memory (buffers, tables); no hooks run.
    void readBlock(std::size_t offset, void *out, std::size_t length) const;
    void writeBlock(std::size_t offset, const void *in, std::size_t length);

    // Virtual address of an offset, or nullptr outside the region.
    void *virt(std::size_t offset);
    // Offset of a physical address, or -1 outside the region.
    long long offsetOfPhysical(std::uint64_t physical) const;

    // Hooks may be set or cleared at any time, also while other threads access the region.
    // Both return once no call of the hook they replace runs any more (so what it captured
    // may go); a hook must therefore not set the hooks of its own region.
    void setWriteHook(WriteHook hook);
    void setReadHook(ReadHook hook);

    // Any object the backend wants to hang on the region (the simulated virtqueues).
    void setAttachment(std::shared_ptr<void> attachment) { m_attachment = std::move(attachment); }
    std::shared_ptr<void> attachment() const { return m_attachment; }

private:
    std::atomic<std::uint32_t> *word(std::size_t offset) const;

    std::uint64_t m_phys;
    std::size_t m_size;
    std::unique_ptr<std::atomic<std::uint32_t>[]> m_words;
    void callWriteHook(std::size_t offset, std::uint32_t value) const;

    std::shared_ptr<const WriteHook> m_writeHook;
    std::shared_ptr<const ReadHook> m_readHook;
    std::atomic<bool> m_hasReadHook{false};
    std::shared_ptr<void> m_attachment;
};

} // namespace platform
