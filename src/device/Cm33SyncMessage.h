#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <array>

// The time synchronisation the host sends once the co-processor has announced its service:
// marker, raw monotonic time in microseconds (signed), persistent words 9 and 10.
struct Cm33SyncMessage
{
    static constexpr std::size_t kSize = 16;

    std::uint32_t marker = 0;
    std::int64_t timeMicros = 0;
    std::uint16_t word9 = 0;
    std::uint16_t word10 = 0;

    static Cm33SyncMessage make(std::int64_t timeMicros, std::uint16_t word9, std::uint16_t word10);
    std::array<std::uint8_t, kSize> toBytes() const;
    // Exactly 16 bytes with the sync marker, or nothing.
    static std::optional<Cm33SyncMessage> fromBytes(const void *data, std::size_t length);
};
