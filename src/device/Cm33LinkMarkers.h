#pragma once

#include <cstdint>

// Marker words that open the two fixed link messages. The co-processor firmware recognises its
// time synchronisation and its power-off request by them; they are chosen so that, read as the
// little-endian bytes on the wire, they spell "SYNC" and "POFF" in a hex dump. Neither can be
// mistaken for a frame: as a frame header they would announce a payload far larger than the
// message.
namespace cm33 {
constexpr std::uint32_t kSyncMarker = 0x434E5953;     // bytes 53 59 4E 43, "SYNC"
constexpr std::uint32_t kPowerOffMarker = 0x46464F50; // bytes 50 4F 46 46, "POFF"
} // namespace cm33
