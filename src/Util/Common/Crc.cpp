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

constexpr std::array<uint16_t, 256> kCrc16Table = makeCrc16Table();
constexpr std::array<uint32_t, 256> kCrc32Table = makeCrc32Table();

uint16_t crc16Update(uint16_t r, const uint8_t *p, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        r = static_cast<uint16_t>(kCrc16Table[((r >> 8) ^ p[i]) & 0xFFu] ^ (r << 8));
    return r;
}

uint32_t crc32Update(uint32_t r, const uint8_t *p, std::size_t length)
{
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
