#pragma once

#include <algorithm>
#include <cmath>

// The ranges an AUX input or a converter channel takes: ends its channel's numbers carry. A value
// of the channel is a double between the ends; a trigger level on it keeps six significant digits
// in a float (±3.4e38, normal down to 1.2e-38) and converts into the other units of its quantity.
namespace inputs {

// The page's 16 digits.
constexpr double kRangeLimit = 1e16;
// The smallest end besides zero: far enough above the float's smallest normal number that a
// level of six digits keeps them also converted into another unit.
constexpr double kRangeSmallest = 1e-30;
// The span against the larger end: six significant digits still tell levels between the ends
// apart (at least ten steps of the sixth digit).
constexpr double kRangeResolution = 1e-4;

// Both ends finite, zero or 1e-30 to 1e16 in size, and apart by at least 1e-4 of the larger
// end's size. An inverted range (start above end) may be meant and is taken.
inline bool isCarriedRange(double minRange, double maxRange)
{
    const auto carried = [](double end) {
        const double size = std::abs(end);
        return std::isfinite(end) && size <= kRangeLimit && (end == 0 || size >= kRangeSmallest);
    };
    if (!carried(minRange) || !carried(maxRange))
        return false;
    const double span = std::abs(maxRange - minRange);
    return span > 0 && span >= kRangeResolution * std::max(std::abs(minRange), std::abs(maxRange));
}

// The channel's full scale: the range's end, unless that is zero or below (an inverted range,
// or one under zero), where it would show as "FS: 0", give the most decimals and let no zero be
// set; then the size of the end farther from zero.
inline double fullScale(double minRange, double maxRange)
{
    return maxRange > 0 ? maxRange : std::max(std::abs(minRange), std::abs(maxRange));
}

} // namespace inputs
