#pragma once

#include <QString>

#include <memory>

namespace platform {

// The mount(2) and umount2(2) system calls for removable media. Paths are the instrument's
// ("/media/usb0p0", "/dev/sda1"); the simulated backend maps them into the device root.
//
// On the instrument (QOVII_PLATFORM=device) the kernel mounts; everywhere else the simulated
// sticks are "mounted" (see SimulatedSticks) and nothing on this machine is touched.
class MountBackend
{
public:
    // Flags as mount(2) and umount2(2) take them (MS_NOSUID, MNT_FORCE, ...).
    virtual ~MountBackend() = default;
    // 0 on success, else the errno of the failure.
    virtual int mount(const QString &source, const QString &target, const QString &fsType,
                      unsigned long flags) = 0;
    virtual int unmount(const QString &target, int flags) = 0;

    // The backend that QOVII_PLATFORM selects.
    static std::unique_ptr<MountBackend> create();
};

// The kernel's.
class SystemMountBackend : public MountBackend
{
public:
    int mount(const QString &source, const QString &target, const QString &fsType,
              unsigned long flags) override;
    int unmount(const QString &target, int flags) override;
};

} // namespace platform
