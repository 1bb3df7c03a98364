/*
 * Walks the raw bytes of one sample block and hands each stored point to a callback. The flags
 * value picks one of four layouts, which fixes the stride, whether values are 16-bit counts or
 * floats, and whether they stand alone or in triplets. Counts are scaled through the channel
 * record's range, floats are only widened, and both then pass the same replacement of extreme
 * values.
 */
#pragma once

#include "Util/Common/ValueUtils.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace measurementblocks {

namespace detail {

inline int16_t count16(const uint8_t *p)
{
    // Built byte by byte, low byte first, so neither alignment nor the host's byte order matters:
    // FE FF gives -2.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline float float32(const uint8_t *p)
{
    const uint32_t bits = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Gaps: the count 0x7FFF, a NaN float.
inline bool gap16(const uint8_t *p)
{
    return count16(p) == 0x7FFF;
}

inline bool gapFloat(const uint8_t *p)
{
    return std::isnan(float32(p));
}

inline double rangeStep(double x, const LoadedChannel &r)
{
    // Infinities land in these two branches as well; a NaN fails both comparisons and passes
    // through unchanged.
    if (x >= std::numeric_limits<double>::max())
        return r.displayMax;
    if (x <= -std::numeric_limits<double>::max())
        return r.displayMin;
    return x;
}

} // namespace detail

template<typename F>
uint64_t forEachSample(uint8_t flags, const uint8_t *data, size_t size, const LoadedChannel &r, F &&f)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const auto count = [&r](const uint8_t *p) {
        return detail::rangeStep(util::rawCountToValue(detail::count16(p), r.minRange, r.maxRange), r);
    };
    const auto single = [&r](const uint8_t *p) {
        return detail::rangeStep(static_cast<double>(detail::float32(p)), r);
    };
    // Gaps advance n too, so a caller can derive a point's time from its ordinal.
    uint64_t n = 0;
    switch (flags) {
    case 1:
        // A trailing fragment is ignored: 5 bytes hold the values at 0 and 2.
        for (size_t i = 0; i + 2 <= size; i += 2, ++n) {
            if (!detail::gap16(data + i))
                f(n, count(data + i), nan, nan);
        }
        break;
    case 2:
        // Stored order is act, min, max, and act alone decides whether the triplet is a gap.
        for (size_t i = 0; i + 6 <= size; i += 6, ++n) {
            if (!detail::gap16(data + i))
                f(n, count(data + i), count(data + i + 2), count(data + i + 4));
        }
        break;
    case 9:
        for (size_t i = 0; i + 4 <= size; i += 4, ++n) {
            if (!detail::gapFloat(data + i))
                f(n, single(data + i), nan, nan);
        }
        break;
    case 10:
        for (size_t i = 0; i + 12 <= size; i += 12, ++n) {
            if (!detail::gapFloat(data + i))
                f(n, single(data + i), single(data + i + 4), single(data + i + 8));
        }
        break;
    default:
        break;
    }
    return n;
}

} // namespace measurementblocks
