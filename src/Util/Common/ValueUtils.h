#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace util {

// Turns a count of the channel count scale (-20000 at the range minimum, +20000 at the range
// maximum) into a value: NaN for 32767 and -32768 (no value), the largest finite double above
// 21999 (over range), the lowest finite double below -21999 (under range). Callable from any
// thread. Inline: the formula engine converts every input sample with it.
inline double rawCountToValue(const int16_t &raw, const double &min, const double &max)
{
    if (raw == 32767 || raw == -32768)
        return std::numeric_limits<double>::quiet_NaN();
    if (raw > 21999)
        return std::numeric_limits<double>::max();
    if (raw < -21999)
        return std::numeric_limits<double>::lowest();
    // Stored measurements were scaled in exactly this order; keep it for identical values.
    return (max - min) * static_cast<double>(raw + 20000) / 40000.0 + min;
}

// Copies length bytes and returns destination; returns nullptr and copies nothing when either
// pointer is null.
void *copyBytes(void *destination, const void *source, std::size_t length);

} // namespace util
