#pragma once

#include <algorithm>

namespace util {

// Makes room for more elements at the end of a growing array (QVector, std::vector). Arrays
// filled block by block must not reserve exactly size() + more each time: every such reserve
// copies the whole array, which turns a load into quadratic work. The capacity at least doubles.
template<typename Array>
void reserveMore(Array &array, int more)
{
    if (more <= 0)
        return;
    const auto need = array.size() + more;
    if (need > array.capacity())
        array.reserve(std::max<decltype(need)>(need, array.capacity() * 2));
}

} // namespace util
