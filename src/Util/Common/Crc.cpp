/*
 * Computes CRC-16 and CRC-32 checksums by table lookup, over one block or carried on from an
 * earlier value. The tables are built at compile time. The update helpers only advance a register;
 * the public functions choose its starting value and whether the result is inverted.
 */
#include "Util/Common/Crc.h"

#include <array>

namespace util {

namespace {

// Entry i is byte i shifted out from the top: for i = 1, seven shifts reach 0x8000 and the eighth
// leaves 0x1021.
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

// Shifts towards the low bit instead: i = 0x80 reaches 1 after seven shifts and ends as
// 0xEDB88320.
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

// Tables for sixteen bytes at a time: table k advances a byte's contribution by k more bytes.
constexpr std::size_t kSlices = 16;
constexpr std::array<std::array<uint32_t, 256>, kSlices> makeCrc32Slices()
{
    std::array<std::array<uint32_t, 256>, kSlices> t{};
    t[0] = makeCrc32Table();
    // Each row feeds one more zero byte through the row before, so rows must be filled in rising
    // order.
    for (std::size_t k = 1; k < kSlices; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

constexpr std::array<uint16_t, 256> kCrc16Table = makeCrc16Table();
constexpr std::array<std::array<uint32_t, 256>, kSlices> kCrc32Slices = makeCrc32Slices();
constexpr const std::array<uint32_t, 256> &kCrc32Table = kCrc32Slices[0];

uint16_t crc16Update(uint16_t r, const uint8_t *p, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        r = static_cast<uint16_t>(kCrc16Table[((r >> 8) ^ p[i]) & 0xFFu] ^ (r << 8));
    return r;
}

// The same register update as one byte at a time, sixteen bytes per step (measurement files run
// it over every byte they write).
uint32_t crc32Update(uint32_t r, const uint8_t *p, std::size_t length)
{
    const auto &t = kCrc32Slices;
    // Assembled byte by byte, so neither host byte order nor the alignment of p matters.
    const auto word = [](const uint8_t *b) {
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    };
    while (length >= kSlices) {
        // The 32-bit register overlaps only the first four bytes of a step. Byte 0 still has
        // fifteen bytes after it and uses t[15]; byte 15 uses t[0].
        const uint32_t w0 = r ^ word(p);
        const uint32_t w1 = word(p + 4);
        const uint32_t w2 = word(p + 8);
        const uint32_t w3 = word(p + 12);
        r = t[15][w0 & 0xFFu] ^ t[14][(w0 >> 8) & 0xFFu] ^ t[13][(w0 >> 16) & 0xFFu] ^ t[12][w0 >> 24]
            ^ t[11][w1 & 0xFFu] ^ t[10][(w1 >> 8) & 0xFFu] ^ t[9][(w1 >> 16) & 0xFFu] ^ t[8][w1 >> 24]
            ^ t[7][w2 & 0xFFu] ^ t[6][(w2 >> 8) & 0xFFu] ^ t[5][(w2 >> 16) & 0xFFu] ^ t[4][w2 >> 24]
            ^ t[3][w3 & 0xFFu] ^ t[2][(w3 >> 8) & 0xFFu] ^ t[1][(w3 >> 16) & 0xFFu] ^ t[0][w3 >> 24];
        p += kSlices;
        length -= kSlices;
    }
    // Takes the 0 to 15 bytes left over: a length of 35 makes two steps and leaves 3.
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
    // crc16 returns its register unchanged, so continuing from its result equals one pass over
    // both blocks.
    return crc16Update(previous, static_cast<const uint8_t *>(data), length);
}

uint32_t crc32(const void *data, std::size_t length)
{
    // The register starts at 0 and is inverted at the end, so empty input gives 0xFFFFFFFF.
    return ~crc32Update(0, static_cast<const uint8_t *>(data), length);
}

uint32_t crc32Continue(uint32_t previous, const void *data, std::size_t length)
{
    // A previous of 0 means a fresh start with crc32's inversion; any other value seeds the
    // register as it is, and the result is not inverted.
    if (previous == 0)
        return crc32(data, length);
    return crc32Update(previous, static_cast<const uint8_t *>(data), length);
}

} // namespace util
