/*
 * Turns frames into bytes and back by shifts, so the host's byte order and alignment play no part.
 * build sizes the buffer and has buildInto fill it; parse checks the announced size before it
 * copies the payload.
 */
#include "device/Cm33Frame.h"

#include <cstring>

void Cm33Frame::buildInto(std::uint8_t *out, std::uint16_t methodID, std::uint16_t size,
                          const void *payload)
{
    out[0] = std::uint8_t(methodID & 0xFF);
    out[1] = std::uint8_t(methodID >> 8);
    out[2] = std::uint8_t(size & 0xFF);
    out[3] = std::uint8_t(size >> 8);
    // With a null payload and a size above 0 the payload bytes of out stay as they were; from
    // build they are zeros.
    if (size > 0 && payload)
        std::memcpy(out + kHeaderSize, payload, size);
}

QByteArray Cm33Frame::build(std::uint16_t methodID, std::uint16_t size, const void *payload)
{
    QByteArray bytes(int(kHeaderSize + size), '\0');
    buildInto(reinterpret_cast<std::uint8_t *>(bytes.data()), methodID, size, payload);
    return bytes;
}

std::optional<Cm33Frame> Cm33Frame::parse(const void *data, std::size_t length)
{
    if (!data || length < kHeaderSize)
        return std::nullopt;
    const auto *p = static_cast<const std::uint8_t *>(data);
    Cm33Frame frame;
    frame.methodID = std::uint16_t(p[0] | (p[1] << 8));
    frame.size = std::uint16_t(p[2] | (p[3] << 8));
    // The subtraction cannot wrap, since length is at least 4 here. With 10 bytes delivered a size
    // of 6 passes and 7 is refused.
    if (frame.size > length - kHeaderSize)
        return std::nullopt;
    // A deep copy, so the frame may outlive the caller's buffer.
    frame.payload = QByteArray(reinterpret_cast<const char *>(p + kHeaderSize), frame.size);
    return frame;
}
