#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace platform {

// The two virtqueues between the host's rpmsg stand-in and the simulated co-processor: whole
// rpmsg messages (source, destination, bytes) in each direction, and the host's transmit
// buffers, which come back when the co-processor has taken a message. Kicks and interrupts are
// not carried here: they go through the mailbox registers like on the instrument.
//
// Thread safety: all members may be called from any thread.
class SimulatedVirtqueues
{
public:
    struct Message
    {
        std::uint32_t src = 0;
        std::uint32_t dst = 0;
        std::vector<std::uint8_t> data;
    };

    // The rpmsg name-service address and the size of its announcement.
    static constexpr std::uint32_t kNameServiceAddress = 53;
    static constexpr std::size_t kNameSize = 32;
    static constexpr std::size_t kAnnouncementSize = kNameSize + 8;
    static constexpr std::uint32_t kAnnounceCreate = 0;
    static constexpr std::uint32_t kAnnounceDestroy = 1;
    static constexpr std::size_t kMessageHeaderSize = 16;

    explicit SimulatedVirtqueues(int txBuffers = 16, std::size_t bufferSize = 512);

    std::size_t bufferSize() const { return m_bufferSize; }
    std::size_t payloadCapacity() const { return m_bufferSize - kMessageHeaderSize; }

    // Host side.
    bool hostReserveTxBuffer(std::chrono::milliseconds wait);
    void hostPost(Message message); // uses a reserved buffer
    std::deque<Message> hostTakeAll();
    bool hostHasPending() const;

    // Co-processor side.
    std::deque<Message> remoteTakeAll(); // returns the transmit buffers
    void remotePost(Message message);

    // Both queues emptied and all buffers free (after the host released its device).
    void reset();

    static std::vector<std::uint8_t> announcement(const char *name, std::uint32_t address,
                                                  std::uint32_t flags);

private:
    const int m_txBuffers;
    const std::size_t m_bufferSize;
    mutable std::mutex m_mutex;
    std::condition_variable m_txFree;
    int m_freeTx;
    std::deque<Message> m_toRemote;
    std::deque<Message> m_toHost;
};

} // namespace platform
