/*
 * Smooths a channel's samples: each call overwrites the oldest slot of a ring and hands back the
 * mean of all slots, while a depth change refills the ring and restarts at slot 0.
 */
#include "Util/Common/ValueFilter.h"

#include <algorithm>

namespace util {

ValueFilter::ValueFilter(int32_t n, QObject *parent)
    : QObject(parent), m_depth(clampDepth(n)), m_ring(std::size_t(4 * m_depth + 1), 0.0)
{
}

ValueFilter::~ValueFilter() = default;

int32_t ValueFilter::clampDepth(int32_t n)
{
    return std::clamp(n, int32_t(0), kMaxDepth);
}

void ValueFilter::filter(double &value)
{
    m_ring[m_index] = value;
    const unsigned next = (unsigned(m_index) + 1u) % 256u;
    // Slot 4 * m_depth is the last: depth 2 wraps after slot 8, depth 63 after slot 252.
    m_index = next > unsigned(4 * m_depth) ? 0 : uint8_t(next);
    double sum = 0.0;
    for (double slot : m_ring)
        sum += slot;
    value = sum / double(m_ring.size());
}

void ValueFilter::setSize(int32_t n)
{
    m_depth = clampDepth(n);
    m_ring.resize(std::size_t(4 * m_depth + 1), 0.0);
    const double first = m_ring.empty() ? 0.0 : m_ring.front();
    std::fill(m_ring.begin(), m_ring.end(), first);
    m_index = 0;
}

} // namespace util
