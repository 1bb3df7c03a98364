/*
 * Keeps two in-memory message queues and a count of free transmit buffers under one mutex. The
 * host reserves a buffer and then posts; the remote side takes the whole queue at once, which
 * gives back one buffer per message and wakes waiting hosts. Messages towards the host use no
 * buffers.
 */
#include "platform/SimulatedVirtqueues.h"

#include <algorithm>
#include <cstring>

namespace platform {

SimulatedVirtqueues::SimulatedVirtqueues(int txBuffers, std::size_t bufferSize)
    : m_txBuffers(txBuffers)
    , m_bufferSize(bufferSize)
    , m_freeTx(txBuffers)
{
}

bool SimulatedVirtqueues::hostReserveTxBuffer(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before any waiting, so a wait of zero works as a poll.
    if (!m_txFree.wait_for(lock, wait, [this] { return m_freeTx > 0; }))
        return false;
    --m_freeTx;
    return true;
}

void SimulatedVirtqueues::hostPost(Message message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_toRemote.push_back(std::move(message));
}

std::deque<SimulatedVirtqueues::Message> SimulatedVirtqueues::hostTakeAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::deque<Message> out;
    out.swap(m_toHost);
    return out;
}

bool SimulatedVirtqueues::hostHasPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_toHost.empty();
}

std::deque<SimulatedVirtqueues::Message> SimulatedVirtqueues::remoteTakeAll()
{
    std::deque<Message> out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        out.swap(m_toRemote);
        m_freeTx += int(out.size());
        // A message posted without a reservation, or reserved before reset(), would push the count
        // past the total: 16 free plus 1 taken gives 17, cut back to 16.
        if (m_freeTx > m_txBuffers)
            m_freeTx = m_txBuffers;
    }
    m_txFree.notify_all();
    return out;
}

void SimulatedVirtqueues::remotePost(Message message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_toHost.push_back(std::move(message));
}

void SimulatedVirtqueues::reset()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_toRemote.clear();
        m_toHost.clear();
        m_freeTx = m_txBuffers;
    }
    m_txFree.notify_all();
}

std::vector<std::uint8_t> SimulatedVirtqueues::announcement(const char *name, std::uint32_t address,
                                                            std::uint32_t flags)
{
    std::vector<std::uint8_t> bytes(kAnnouncementSize, 0);
    // At most 31 bytes are copied, so a zero byte always ends the name; a null name leaves the
    // field all zero.
    if (name)
        std::memcpy(bytes.data(), name, std::min(std::strlen(name), kNameSize - 1));
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: address 0x0401 is stored as 01 04 00 00.
        bytes[kNameSize + i] = std::uint8_t(address >> (8 * i));
        bytes[kNameSize + 4 + i] = std::uint8_t(flags >> (8 * i));
    }
    return bytes;
}

} // namespace platform
