#include "Util/Common/Crc.h"

#include <array>

namespace util {

namespace {

constexpr std::array<uint16_t, 256> makeCrc16Table()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            r = static_cast<uint16_t>((r & 0x8000u) ? ((r << 1) ^ 0x1021u) : (r << 1));
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint32_t, 256> makeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1u) ? ((r >> 1) ^ 0xEDB88320u) : (r >> 1);
        table[i] = r;
    }
    return table;
}

// Tables for eight bytes at a time: table k advances a byte's contribution by k more bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> makeCrc32Slices()
{
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = makeCrc32Table();
    for (std::size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

constexpr std::array<uint16_t, 256> kCrc16Table = makeCrc16Table();
constexpr std::array<std::array<uint32_t, 256>, 8> kCrc32Slices = makeCrc32Slices();
constexpr const std::array<uint32_t, 256> &kCrc32Table = kCrc32Slices[0];

uint16_t crc16Update(uint16_t r, const uint8_t *p, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        r = static_cast<uint16_t>(kCrc16Table[((r >> 8) ^ p[i]) & 0xFFu] ^ (r << 8));
    return r;
}

// The same register update as one byte at a time, eight bytes per step (measurement files run
// it over every byte they write).
uint32_t crc32Update(uint32_t r, const uint8_t *p, std::size_t length)
{
    const auto &t = kCrc32Slices;
    while (length >= 8) {
        const uint32_t one = r ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                  | uint32_t(p[3]) << 24);
        const uint32_t two = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16
                             | uint32_t(p[7]) << 24;
        r = t[7][one & 0xFFu] ^ t[6][(one >> 8) & 0xFFu] ^ t[5][(one >> 16) & 0xFFu]
            ^ t[4][one >> 24] ^ t[3][two & 0xFFu] ^ t[2][(two >> 8) & 0xFFu]
            ^ t[1][(two >> 16) & 0xFFu] ^ t[0][two >> 24];
        p += 8;
        length -= 8;
    }
    for (std::size_t i = 0; i < length; ++i)
        r = kCrc32Table[(r ^ p[i]) & 0xFFu] ^ (r >> 8);
    return r;
}

} // namespace

uint16_t crc16(const void *data, std::size_t length)
{
    return crc16Update(0, static_cast<const uint8_t *>(data), length);
}

uint16_t crc16Continue(uint16_t previous, const void *data, std::size_t length)
{
    return crc16Update(previous, static_cast<const uint8_t *>(data), length);
}

uint32_t crc32(const void *data, std::size_t length)
{
    return ~crc32Update(0, static_cast<const uint8_t *>(data), length);
}

uint32_t crc32Continue(uint32_t previous, const void *data, std::size_t length)
{
    if (previous == 0)
        return crc32(data, length);
    return crc32Update(previous, static_cast<const uint8_t *>(data), length);
}

} // namespace util
