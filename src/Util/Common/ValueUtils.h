#pragma once

#include <cstddef>
#include <cstdint>

namespace util {

// Turns a count of the channel count scale (-20000 at the range minimum, +20000 at the range
// maximum) into a value: NaN for 32767 and -32768 (no value), the largest finite double above
// 21999 (over range), the lowest finite double below -21999 (under range). Callable from any
// thread.
double rawCountToValue(const int16_t &raw, const double &min, const double &max);

// Copies length bytes and returns destination; returns nullptr and copies nothing when either
// pointer is null.
void *copyBytes(void *destination, const void *source, std::size_t length);

} // namespace util
