#pragma once

#include <cstddef>
#include <cstdint>

// Layout of the co-processor firmware's 112-byte resource table, as far as the host reads it:
// header (version, entry count, two reserved words), the entry offsets, an unused 20-byte
// entry and the rpmsg virtio device entry with its two vrings. All fields little-endian.
namespace platform::rsc {
constexpr std::size_t kSize = 112;
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kEntryCount = 2;
constexpr std::size_t kOffsetsAt = 16;
constexpr std::size_t kUnusedEntryAt = 24;
constexpr std::size_t kVdevEntryAt = 44;
constexpr std::uint32_t kTypeVdev = 3;
constexpr std::uint32_t kVirtioIdRpmsg = 7;
// Inside the vdev entry: type, id, notify id, device features, driver features, config length
// (4 bytes each), then status, vring count (1 byte each), 2 reserved bytes, then the vrings
// (device address, alignment, count, notify id, reserved: 4 bytes each).
constexpr std::size_t kVdevNotifyId = 8;
constexpr std::size_t kVdevStatus = 24;
constexpr std::size_t kVdevVringCount = 25;
constexpr std::size_t kVdevVrings = 28;
constexpr std::size_t kVringEntrySize = 20;
constexpr std::size_t kStatusOffset = kVdevEntryAt + kVdevStatus; // 68
// Virtio status bits the host sets once it drives the device.
constexpr std::uint8_t kStatusDriverOk = 0x07;
} // namespace platform::rsc
