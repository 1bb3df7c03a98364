/*
 * Packs the time synchronisation into 16 little-endian bytes and reads it back: marker at 0 to 3,
 * time at 4 to 11, word9 at 12 and 13, word10 at 14 and 15. toBytes and fromBytes must keep the
 * same offsets.
 */
#include "device/Cm33SyncMessage.h"

#include "device/Cm33LinkMarkers.h"

Cm33SyncMessage Cm33SyncMessage::make(std::int64_t timeMicros, std::uint16_t word9, std::uint16_t word10)
{
    Cm33SyncMessage m;
    m.marker = cm33::kSyncMarker;
    m.timeMicros = timeMicros;
    m.word9 = word9;
    m.word10 = word10;
    return m;
}

std::array<std::uint8_t, Cm33SyncMessage::kSize> Cm33SyncMessage::toBytes() const
{
    std::array<std::uint8_t, kSize> b{};
    for (int i = 0; i < 4; ++i)
        b[i] = std::uint8_t(marker >> (8 * i));
    // Unsigned, so the shifts carry the plain bit pattern of a negative time as well.
    const auto t = std::uint64_t(timeMicros);
    for (int i = 0; i < 8; ++i)
        b[4 + i] = std::uint8_t(t >> (8 * i));
    b[12] = std::uint8_t(word9 & 0xFF);
    b[13] = std::uint8_t(word9 >> 8);
    b[14] = std::uint8_t(word10 & 0xFF);
    b[15] = std::uint8_t(word10 >> 8);
    return b;
}

std::optional<Cm33SyncMessage> Cm33SyncMessage::fromBytes(const void *data, std::size_t length)
{
    if (!data || length != kSize)
        return std::nullopt;
    const auto *p = static_cast<const std::uint8_t *>(data);
    Cm33SyncMessage m;
    for (int i = 0; i < 4; ++i)
        m.marker |= std::uint32_t(p[i]) << (8 * i);
    // Checked before the rest is decoded, so a foreign 16-byte message yields no time or words.
    if (m.marker != cm33::kSyncMarker)
        return std::nullopt;
    std::uint64_t t = 0;
    // Each byte is widened to 64 bits first: from i = 4 on the shift is 32 or more, too far for a
    // 32-bit int.
    for (int i = 0; i < 8; ++i)
        t |= std::uint64_t(p[4 + i]) << (8 * i);
    m.timeMicros = std::int64_t(t);
    m.word9 = std::uint16_t(p[12] | (p[13] << 8));
    m.word10 = std::uint16_t(p[14] | (p[15] << 8));
    return m;
}
