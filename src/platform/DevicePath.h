#pragma once

#include <QString>
#include <string>

namespace platform {

// Maps an absolute path of the instrument ("/mnt/mntuser/...", "/dev/...") into the device root
// named by QOVII_ROOT. Without QOVII_ROOT the path is returned unchanged, as on the instrument.
// Relative paths are never prefixed.
QString devicePath(const QString &path);
std::string devicePath(const std::string &path);
std::string devicePath(const char *path);

// The device root in use ("" on the instrument).
QString deviceRoot();

// Overrides QOVII_ROOT for this process (tests); an empty root restores the environment's.
void setDeviceRoot(const QString &root);

} // namespace platform
