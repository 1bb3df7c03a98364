/*
 * Reports disks, their partitions and disk events through libudev, or through a simulated source
 * when the command runner is simulated. open must come first: it creates the context that
 * enumerate needs and the monitor that receive reads. Each udev device is copied into a plain
 * BlockDevice and released at once, so results stay valid without libudev.
 */
#include "platform/BlockDeviceSource.h"

#include "platform/SimulatedSticks.h"
#include "platform/SystemCommandRunner.h"

#include <libudev.h>

namespace platform {

namespace {
const char *const kReadProperties[] = { "DEVPATH", "DEVTYPE", "DEVNAME", "ID_PART_ENTRY_NUMBER",
                                        "ID_FS_TYPE" };

BlockDevice describe(udev_device *device)
{
    BlockDevice result;
    result.sysPath = QString::fromLocal8Bit(udev_device_get_syspath(device));
    // Each listed key is inserted, with a null string where the device lacks the property, so a
    // reader finds the same five keys on each device.
    for (const char *name : kReadProperties) {
        const char *value = udev_device_get_property_value(device, name);
        result.properties.insert(QString::fromLatin1(name),
                                 value ? QString::fromLocal8Bit(value) : QString());
    }
    return result;
}
} // namespace

std::unique_ptr<BlockDeviceSource> BlockDeviceSource::create()
{
    if (SystemCommandRunner::instance().isSimulated())
        return std::make_unique<SimulatedBlockDeviceSource>();
    return std::make_unique<LibudevBlockDeviceSource>();
}

LibudevBlockDeviceSource::~LibudevBlockDeviceSource()
{
    // Either pointer may be null, after a failed open or when open was not called.
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

// Repeated calls are harmless, and a failed one can be tried again. Success means only that the
// context exists: without a monitor, enumeration works but receive returns nothing.
bool LibudevBlockDeviceSource::open()
{
    if (m_udev)
        return true;
    m_udev = udev_new();
    if (!m_udev)
        return false;
    // libudev opens the monitor's socket non-blocking: receiving never waits.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_monitor) {
        // The filter is set before receiving starts, so no unfiltered event is queued. Partition
        // events do not pass it; partitions are found by enumeration.
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", "disk");
        udev_monitor_enable_receiving(m_monitor);
    }
    return true;
}

// Hands over one event per call, so a caller drains the queue by repeating until nothing comes
// back.
std::optional<BlockDeviceEvent> LibudevBlockDeviceSource::receive()
{
    if (!m_monitor)
        return std::nullopt;
    udev_device *device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return std::nullopt;
    BlockDeviceEvent event;
    const char *action = udev_device_get_action(device);
    event.action = action ? QString::fromLatin1(action) : QString();
    event.device = describe(device);
    udev_device_unref(device);
    return event;
}

// An empty parent path lists the whole system, otherwise only what lies below that device.
// Failures give an empty list, just as finding nothing does.
QVector<BlockDevice> LibudevBlockDeviceSource::enumerate(const char *devType,
                                                         const QString &parentSysPath)
{
    QVector<BlockDevice> result;
    if (!m_udev)
        return result;
    udev_enumerate *enumerate = udev_enumerate_new(m_udev);
    if (!enumerate)
        return result;
    udev_device *parent = nullptr;
    if (!parentSysPath.isEmpty()) {
        parent = udev_device_new_from_syspath(m_udev, parentSysPath.toLocal8Bit().constData());
        // The parent may have been unplugged meanwhile. Going on without it would list devices of
        // other disks.
        if (!parent) {
            udev_enumerate_unref(enumerate);
            return result;
        }
        udev_enumerate_add_match_parent(enumerate, parent);
    }
    udev_enumerate_add_match_subsystem(enumerate, "block");
    // The parent match also covers the parent itself; asking for "partition" keeps the disk out of
    // its own list.
    udev_enumerate_add_match_property(enumerate, "DEVTYPE", devType);
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        udev_device *device = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
        // A device can vanish between the scan and this lookup; it is left out.
        if (!device)
            continue;
        result.append(describe(device));
        udev_device_unref(device);
    }
    if (parent)
        udev_device_unref(parent);
    // The list entries belong to the enumeration, so it is released only after the loop.
    udev_enumerate_unref(enumerate);
    return result;
}

QVector<BlockDevice> LibudevBlockDeviceSource::disks()
{
    return enumerate("disk", QString());
}

QVector<BlockDevice> LibudevBlockDeviceSource::partitions(const BlockDevice &disk)
{
    // An empty path would mean "no parent" to enumerate and return the partitions of all disks.
    if (disk.sysPath.isEmpty())
        return {};
    return enumerate("partition", disk.sysPath);
}

} // namespace platform
