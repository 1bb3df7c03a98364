#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

struct udev;
struct udev_monitor;

namespace platform {

// One block device as udev describes it: its properties by name (DEVPATH, DEVTYPE, DEVNAME,
// ID_PART_ENTRY_NUMBER, ID_FS_TYPE, ...). A property the device lacks reads as "".
struct BlockDevice
{
    QString sysPath; // finds the device again (its children, fresh properties)
    QHash<QString, QString> properties;

    QString property(const QString &name) const { return properties.value(name); }
};

// One event of the monitor: "add", "remove", "move", "change", ... and the device.
struct BlockDeviceEvent
{
    QString action;
    BlockDevice device;
};

// The kernel's block devices as udev reports them: a monitor of disk events, which never
// waits, and enumerations that read the properties afresh on every call.
//
// On the instrument (QOVII_PLATFORM=device) libudev answers; everywhere else the simulated
// sticks do (see SimulatedSticks). GUI thread.
class BlockDeviceSource
{
public:
    virtual ~BlockDeviceSource() = default;

    // Creates the context and the monitor of subsystem "block", type "disk". False when udev
    // is not available; the other members then answer nothing.
    virtual bool open() = 0;
    // The next pending monitor event, if one is waiting.
    virtual std::optional<BlockDeviceEvent> receive() = 0;
    // Every device of subsystem "block" with DEVTYPE "disk".
    virtual QVector<BlockDevice> disks() = 0;
    // The partitions of a disk (children with DEVTYPE "partition"), in enumeration order.
    virtual QVector<BlockDevice> partitions(const BlockDevice &disk) = 0;
    // The directory whose changes announce new device nodes ("/dev").
    virtual QString watchDirectory() const = 0;

    // The backend that QOVII_PLATFORM selects.
    static std::unique_ptr<BlockDeviceSource> create();
};

// libudev.
class LibudevBlockDeviceSource : public BlockDeviceSource
{
public:
    ~LibudevBlockDeviceSource() override;
    bool open() override;
    std::optional<BlockDeviceEvent> receive() override;
    QVector<BlockDevice> disks() override;
    QVector<BlockDevice> partitions(const BlockDevice &disk) override;
    QString watchDirectory() const override { return QStringLiteral("/dev"); }

private:
    QVector<BlockDevice> enumerate(const char *devType, const QString &parentSysPath);

    struct udev *m_udev = nullptr;
    struct udev_monitor *m_monitor = nullptr;
};

} // namespace platform
