#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qovii::test {

// A point on another thread that a test waits for, and may hold that thread at until released.
class HoldPoint
{
public:
    // On the other thread: the point is reached; waits there until release() (at once after it).
    void holdHere()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    // On the other thread: the point is reached; goes on.
    void passHere()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
    }
    // Bounded only against a hung program: the test fails then instead of hanging.
    bool waitReached()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_reached; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_released = false;
};

} // namespace qovii::test
