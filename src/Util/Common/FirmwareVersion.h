#pragma once

// The version of the running firmware: device information, the measurement channel blocks, the
// object directory and the update check all use this one text.
inline constexpr const char FIRMWARE_VERSION[] = "25.21.00";
