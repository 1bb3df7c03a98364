#include "Util/Common/ValueUtils.h"

#include <limits>

namespace util {

double rawCountToValue(const int16_t &raw, const double &min, const double &max)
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

void *copyBytes(void *destination, const void *source, std::size_t length)
{
    if (!destination || !source)
        return nullptr;
    auto *to = static_cast<unsigned char *>(destination);
    const auto *from = static_cast<const unsigned char *>(source);
    for (std::size_t i = 0; i < length; ++i)
        to[i] = from[i];
    return destination;
}

} // namespace util
