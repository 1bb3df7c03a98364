#include "device/Cm33FrameHandover.h"

#include <iterator>

bool Cm33FrameHandover::post(Batch &frames)
{
    if (frames.empty())
        return false;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released.swap(m_spent);
        if (m_frames.empty())
            m_frames.swap(frames); // the producer gets an empty buffer back
        else
            m_frames.insert(m_frames.end(), std::make_move_iterator(frames.begin()),
                            std::make_move_iterator(frames.end()));
        wake = !m_wakeOutstanding;
        m_wakeOutstanding = true;
    }
    frames.clear();
    m_released.clear(); // the payloads the consumer handled, freed here
    return wake;
}

void Cm33FrameHandover::take(Batch &batch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_spent.empty())
        m_spent.swap(batch);
    else // taken twice without a post between: moved, so still nothing is freed here
        m_spent.insert(m_spent.end(), std::make_move_iterator(batch.begin()),
                       std::make_move_iterator(batch.end()));
    batch.clear();
    batch.swap(m_frames);
    m_wakeOutstanding = false;
}
