#pragma once

#include <cstddef>
#include <cstdint>

namespace util {

// Table-driven CRCs over byte buffers. None of them fails; a null buffer is allowed only with
// length 0.

// CRC-16/XMODEM: polynomial 0x1021, register starts at 0, MSB first, no final step.
uint16_t crc16(const void *data, std::size_t length);
// Folds the bytes into an earlier CRC-16; chaining over consecutive buffers gives the CRC-16 of
// the whole.
uint16_t crc16Continue(uint16_t previous, const void *data, std::size_t length);

// Reflected CRC-32 with the polynomial 0xEDB88320, but with the register starting at 0 (not
// 0xFFFFFFFF) and the result complemented. The measurement files store this value.
uint32_t crc32(const void *data, std::size_t length);
// Running checksum of the measurement files: previous 0 starts afresh with crc32 (complemented);
// any other previous value is continued without complement at the start or the end. The chained
// value is therefore not the crc32 of the concatenated blocks; stored files rely on exactly this.
uint32_t crc32Continue(uint32_t previous, const void *data, std::size_t length);

} // namespace util
