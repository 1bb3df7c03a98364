#pragma once

#include <QMutex>
#include <cstdint>
#include <vector>

namespace platform {

// Sets the machine's wall clock. On the instrument (QOVII_PLATFORM=device) this is
// settimeofday. Everywhere else the request is only recorded (in memory and as one line
// "settimeofday <seconds> <microseconds>" in run/clock.log under the device root, when one is
// set) and reported as done: tests run as root and must never move the clock of the machine they run on.
//
// Thread-safe (one internal mutex).
class SystemClock
{
public:
    struct Request
    {
        int64_t seconds = 0;
        int64_t microseconds = 0;
    };

    static SystemClock &instance();

    // True when the clock was set (or, simulated, the request recorded).
    bool setTimeOfDay(int64_t seconds, int64_t microseconds);

    // Simulated backend: the requests received so far, oldest first.
    std::vector<Request> requests() const;
    void clearRequests();

private:
    SystemClock() = default;

    mutable QMutex m_mutex;
    std::vector<Request> m_requests;
};

} // namespace platform
