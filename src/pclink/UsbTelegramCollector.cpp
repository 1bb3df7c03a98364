/*
 * Reassembles length-prefixed telegrams from a byte stream in one fixed buffer. Each pass of feed
 * is skipping an oversized telegram, filling a header or filling a payload, and the counters carry
 * that state from one read to the next. nextReadSize works out its request from the same counters.
 */
#include "pclink/UsbTelegramCollector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kHeader = 4;
}

UsbTelegramCollector::UsbTelegramCollector()
    : m_storage(std::size_t(kCapacity))
{
}

void UsbTelegramCollector::reset()
{
    m_fill = 0;
    m_expected = 0;
    m_skip = 0;
}

int UsbTelegramCollector::nextReadSize() const
{
    if (m_skip > 0)
        return std::min(m_skip, kReadSize);
    if (m_fill >= kHeader)
        return std::min(m_expected - m_fill, kReadSize);
    return kReadSize;
}

void UsbTelegramCollector::feed(const char *data, int count, const Deliver &deliver)
{
    int pos = 0;
    while (pos < count) {
        if (m_skip > 0) {
            const int dropped = std::min(m_skip, count - pos);
            m_skip -= dropped;
            pos += dropped;
            continue;
        }
        if (m_fill < kHeader) {
            const int part = std::min(kHeader - m_fill, count - pos);
            std::memcpy(m_storage.data() + m_fill, data + pos, std::size_t(part));
            m_fill += part;
            pos += part;
            if (m_fill < kHeader)
                break;
            // The length is little-endian; without the uint8_t casts a negative char would spoil
            // it. Bytes 0x10 0x01 give 272, so 276 are expected with the header.
            m_expected = (std::uint8_t(m_storage[2]) | std::uint8_t(m_storage[3]) << 8) + kHeader;
            if (m_expected > kCapacity) {
                std::fprintf(stderr, "USB: overflow in append %d/%d/MAX:\n", count, m_expected);
                // The header is already consumed, so only the payload is left to skip: a length of
                // 65521 makes 65525, one over the capacity.
                m_skip = m_expected - kHeader;
                m_fill = 0;
                continue;
            }
        }
        // With an empty payload this is 0 and the bare header is delivered in the same pass.
        const int part = std::min(m_expected - m_fill, count - pos);
        std::memcpy(m_storage.data() + m_fill, data + pos, std::size_t(part));
        m_fill += part;
        pos += part;
        if (m_fill == m_expected) {
            const int size = m_fill;
            m_fill = 0;
            deliver(std::uint16_t(size), m_storage.data());
        }
    }
}
