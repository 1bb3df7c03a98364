/*
 * Copies raw memory byte by byte in ascending order, so overlapping ranges need the destination at
 * or below the source.
 */
#include "Util/Common/ValueUtils.h"

namespace util {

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
