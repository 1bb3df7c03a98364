#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The power-off request sent before the instrument powers off or restarts: marker and reason.
struct Cm33PowerOffMessage
{
    static constexpr std::size_t kSize = 8;
    enum Reason : std::int32_t { PowerOff = 0, PowerOffCharging = 1, Restart = 2 };

    std::uint32_t marker = 0;
    std::int32_t reason = 0;

    static Cm33PowerOffMessage make(std::int32_t reason);
    std::array<std::uint8_t, kSize> toBytes() const;
    // Exactly 8 bytes with the power-off marker, or nothing.
    static std::optional<Cm33PowerOffMessage> fromBytes(const void *data, std::size_t length);
};
