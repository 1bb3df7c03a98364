/*
 * Backs a block of device registers with 32-bit atomics that several threads can share. Word and
 * byte accesses go through word() for the bounds check; outside the region they read 0 or are
 * dropped. Writes store first and then call the write hook, so the hook already finds the new
 * value in memory. Block copies and virt() reach the same storage as raw bytes.
 */
#include "platform/MetalIoRegion.h"

#include <cstring>
#include <thread>

namespace platform {

MetalIoRegion::MetalIoRegion(std::uint64_t physicalBase, std::size_t size)
    : m_phys(physicalBase)
    , m_size(size)
    , m_words(new std::atomic<std::uint32_t>[(size + 3) / 4])
{
    // The word count is rounded up, so 5 bytes take 2 words. Before C++20 a default-constructed
    // atomic holds no defined value, hence the explicit zeroing.
    for (std::size_t i = 0; i < (size + 3) / 4; ++i)
        m_words[i].store(0, std::memory_order_relaxed);
}

MetalIoRegion::~MetalIoRegion() = default;

namespace {
// Every call of a hook holds a copy of it: once ours is the last, no call is running any more
// and what the old hook captured may go.
template<typename Hook>
void waitForCallsToEnd(const std::shared_ptr<Hook> &old)
{
    if (!old)
        return;
    while (old.use_count() > 1)
        std::this_thread::yield();
    // use_count() gives no ordering by itself; the fence makes the effects of the finished calls
    // visible before the old hook is destroyed.
    std::atomic_thread_fence(std::memory_order_acquire);
}
} // namespace

void MetalIoRegion::setWriteHook(WriteHook hook)
{
    waitForCallsToEnd(std::atomic_exchange(
        &m_writeHook, hook ? std::make_shared<const WriteHook>(std::move(hook))
                           : std::shared_ptr<const WriteHook>()));
}

void MetalIoRegion::setReadHook(ReadHook hook)
{
    const bool set = bool(hook);
    auto old = std::atomic_exchange(&m_readHook, set ? std::make_shared<const ReadHook>(std::move(hook))
                                                     : std::shared_ptr<const ReadHook>());
    // The pointer is swapped before the flag, so a reader that sees the flag newly set finds the
    // hook. One that sees a stale flag after clearing loads null and falls back to memory.
    m_hasReadHook.store(set, std::memory_order_release);
    waitForCallsToEnd(old);
}

void MetalIoRegion::callWriteHook(std::size_t offset, std::uint32_t value) const
{
    const auto hook = std::atomic_load(&m_writeHook);
    if (hook && *hook)
        (*hook)(offset, value);
}

std::atomic<std::uint32_t> *MetalIoRegion::word(std::size_t offset) const
{
    if (offset >= m_size)
        return nullptr;
    return &m_words[offset / 4];
}

std::uint32_t MetalIoRegion::read32(std::size_t offset) const
{
    // The hook is asked before the bounds and alignment checks, so it can also answer offsets that
    // memory would read as 0.
    if (m_hasReadHook.load(std::memory_order_acquire)) {
        std::uint32_t value = 0;
        const auto hook = std::atomic_load(&m_readHook);
        if (hook && *hook && (*hook)(offset, value))
            return value;
    }
    auto *w = word(offset);
    return (w && offset % 4 == 0) ? w->load(std::memory_order_seq_cst) : 0;
}

void MetalIoRegion::write32(std::size_t offset, std::uint32_t value)
{
    auto *w = word(offset);
    if (!w || offset % 4 != 0)
        return;
    w->store(value, std::memory_order_seq_cst);
    callWriteHook(offset, value);
}

std::uint8_t MetalIoRegion::read8(std::size_t offset) const
{
    auto *w = word(offset);
    if (!w)
        return 0;
    return std::uint8_t(w->load(std::memory_order_seq_cst) >> (8 * (offset % 4)));
}

void MetalIoRegion::write8(std::size_t offset, std::uint8_t value)
{
    auto *w = word(offset);
    if (!w)
        return;
    const unsigned shift = 8 * (offset % 4);
    std::uint32_t old = w->load(std::memory_order_seq_cst);
    std::uint32_t next;
    // A failed exchange reloads old, so a concurrent change to a neighbouring byte is kept.
    // Writing 0xAB at offset 6 replaces bits 16..23 of word 1.
    do {
        next = (old & ~(0xFFu << shift)) | (std::uint32_t(value) << shift);
    } while (!w->compare_exchange_weak(old, next, std::memory_order_seq_cst));
    callWriteHook(offset, value);
}

void MetalIoRegion::readBlock(std::size_t offset, void *out, std::size_t length) const
{
    // Comparing with the remaining size avoids an overflow of offset + length. A range that does
    // not fit copies nothing and leaves out untouched.
    if (offset > m_size || length > m_size - offset)
        return;
    std::memcpy(out, reinterpret_cast<const char *>(m_words.get()) + offset, length);
}

void MetalIoRegion::writeBlock(std::size_t offset, const void *in, std::size_t length)
{
    if (offset > m_size || length > m_size - offset)
        return;
    std::memcpy(reinterpret_cast<char *>(m_words.get()) + offset, in, length);
}

void *MetalIoRegion::virt(std::size_t offset)
{
    if (offset >= m_size)
        return nullptr;
    return reinterpret_cast<char *>(m_words.get()) + offset;
}

long long MetalIoRegion::offsetOfPhysical(std::uint64_t physical) const
{
    // The lower bound is tested first so the subtraction cannot wrap. With base 0x1000 and size
    // 0x100, 0x10FF gives 255 and 0x1100 gives -1.
    if (m_phys == kNoPhysical || physical < m_phys || physical - m_phys >= m_size)
        return -1;
    return static_cast<long long>(physical - m_phys);
}

} // namespace platform
