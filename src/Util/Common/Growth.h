#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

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

// An allocator whose containers grow without value-initialising their new elements (resize
// leaves bytes as they are): for buffers that are written right after they grow.
template<typename T>
struct UninitialisedAllocator : std::allocator<T>
{
    template<typename U>
    struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };
    template<typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template<typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

} // namespace util
