#include "device/Cm33FrameHandover.h"

#include <iterator>

bool Cm33FrameHandover::post(Batch &frames)
{
    if (frames.empty())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frames.empty())
        m_frames.swap(frames); // the producer gets the consumer's spent buffer back
    else
        m_frames.insert(m_frames.end(), std::make_move_iterator(frames.begin()),
                        std::make_move_iterator(frames.end()));
    frames.clear();
    const bool wake = !m_wakeOutstanding;
    m_wakeOutstanding = true;
    return wake;
}

void Cm33FrameHandover::take(Batch &batch)
{
    batch.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    batch.swap(m_frames);
    m_wakeOutstanding = false;
}
