/*
 * Packs the power-off request into 8 little-endian bytes, marker at 0 to 3 and reason at 4 to 7,
 * and reads it back. fromBytes accepts what toBytes writes for a message from make.
 */
#include "device/Cm33PowerOffMessage.h"

#include "device/Cm33LinkMarkers.h"

Cm33PowerOffMessage Cm33PowerOffMessage::make(std::int32_t reason)
{
    Cm33PowerOffMessage m;
    m.marker = cm33::kPowerOffMarker;
    m.reason = reason;
    return m;
}

std::array<std::uint8_t, Cm33PowerOffMessage::kSize> Cm33PowerOffMessage::toBytes() const
{
    std::array<std::uint8_t, kSize> b{};
    // Shifted as unsigned, so a negative reason keeps its bit pattern: -1 goes out as FF FF FF FF.
    const auto r = std::uint32_t(reason);
    for (int i = 0; i < 4; ++i) {
        b[i] = std::uint8_t(marker >> (8 * i));
        b[4 + i] = std::uint8_t(r >> (8 * i));
    }
    return b;
}

std::optional<Cm33PowerOffMessage> Cm33PowerOffMessage::fromBytes(const void *data, std::size_t length)
{
    if (!data || length != kSize)
        return std::nullopt;
    const auto *p = static_cast<const std::uint8_t *>(data);
    Cm33PowerOffMessage m;
    std::uint32_t r = 0;
    for (int i = 0; i < 4; ++i) {
        // The bytes are or-ed in, which relies on marker starting at 0.
        m.marker |= std::uint32_t(p[i]) << (8 * i);
        r |= std::uint32_t(p[4 + i]) << (8 * i);
    }
    if (m.marker != cm33::kPowerOffMarker)
        return std::nullopt;
    // The value is not compared with the Reason enum; other numbers reach the caller too.
    m.reason = std::int32_t(r);
    return m;
}
