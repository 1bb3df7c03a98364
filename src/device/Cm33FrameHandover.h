#pragma once

#include <QByteArray>

#include <cstdint>
#include <mutex>
#include <vector>

// Received co-processor frames on their way from the link thread to the GUI thread's dispatch.
// The link posts the frames of one notification (one interrupt) at once; the consumer is woken
// only when no wake-up is outstanding, so a busy GUI thread takes everything that arrived since
// its last take with one wake-up. Frames keep their arrival order; payloads are moved, never
// copied, and freed on the producer's thread: the consumer's spent frames go back with its next
// take and are released at the producer's next post, so the consumer frees nothing per frame.
//
// Thread safety: post from the producer thread, take from the consumer thread; both hold the
// internal mutex only for a swap or an append.
class Cm33FrameHandover
{
public:
    struct Frame
    {
        int methodID = 0;
        int size = 0;
        QByteArray data; // the payload, copied once from the link's buffer
        // When the link took it (CLOCK_MONOTONIC, µs), -1 unknown: a key's hold is timed by
        // its frames, not by when a busy GUI thread gets to them.
        std::int64_t receivedAtUs = -1;
    };
    using Batch = std::vector<Frame>;

    // Appends the frames (emptied on return) behind those not yet taken, and releases the
    // frames the consumer has handed back. True when the consumer must be woken: nothing was
    // waiting for it before.
    bool post(Batch &frames);
    // Replaces batch with every frame posted so far, oldest first; the frames batch held go
    // back to the producer (capacity kept). The next post wakes the consumer again.
    void take(Batch &batch);

private:
    std::mutex m_mutex;
    Batch m_frames;
    Batch m_spent;    // handed back by the consumer, released by the next post
    Batch m_released; // the producer's: cleared outside the lock
    bool m_wakeOutstanding = false;
};
