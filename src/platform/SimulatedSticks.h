#pragma once

#include "platform/BlockDeviceSource.h"
#include "platform/MountBackend.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace platform {

// The desktop's USB sticks: scripted disks and partitions that the program's udev code finds
// and mounts as it would real ones.
//
// A stick NAME is the folder sticks/NAME under the device root (partition 1; partition N > 1
// is sticks/NAME-pN); sticks/NAME.json beside it may give its partitions,
// {"partitions": [{"number": 1, "fs": "vfat"}]} (the default; an empty list is a stick without
// a partition table, its file system on the whole disk; a partition without "number" is one
// udev has not labelled, one without "fs" carries no file system). Sticks listed in the
// scenario file run/cm33-scenario.json as "sticks": ["NAME", ...] are present at start.
//
// A plugged stick is a disk /dev/sdX on a USB port path ("usb2/2-1/2-1", the first port of
// bus 2, by default; a hub's port extends the path, "usb2/2-1/2-1.3"). Plugging, pulling and
// "change" queue the monitor's events and touch the device nodes under dev/ of the device root,
// so that a watcher of "/dev" wakes up. A mount puts a link to the stick's folder in place of
// the mount point; mounts on one target stack, the last one visible. Every mount and unmount
// is recorded in run/commands.log with its source, target and flags.
//
// Thread-safe: the control socket's thread plugs and pulls, the program's GUI thread reads and
// mounts (one mutex).
class SimulatedSticks
{
public:
    static SimulatedSticks &instance();

    static constexpr const char *kDefaultPort = "usb2/2-1/2-1";

    // Forgets every stick, event and mount (tests; the device root may have changed).
    void reset();
    // Plugs the scenario's sticks once (no events: they were there before power-on) and drops
    // events queued before (a monitor sees only what happens after it was made).
    void start();

    // "" on success, else the error text.
    QString plug(const QString &name, const QString &port = QString::fromLatin1(kDefaultPort));
    QString pull(const QString &name);
    QString change(const QString &name);
    // The disk appears on another port path (a "move" event).
    QString move(const QString &name, const QString &port);
    // "stick NAME port=PORT disk=/dev/sdX partitions=1:vfat,2:- mounted=0|1" per stick.
    QStringList list() const;

    // The control command "stick plug NAME [PORT] | pull NAME | change NAME | list".
    static QString command(const QStringList &arguments);
    static QString usage();

    // What the source and the mount backend see.
    std::optional<BlockDeviceEvent> takeEvent();
    QVector<BlockDevice> disks() const;
    QVector<BlockDevice> partitions(const BlockDevice &disk) const;
    int mount(const QString &source, const QString &target, const QString &fsType,
              unsigned long flags);
    int unmount(const QString &target, int flags);
    // The sources mounted on a target, the visible one last.
    QStringList mountsAt(const QString &target) const;

private:
    struct Partition
    {
        QString number; // "" when not labelled
        QString fs;     // "" without a file system
    };
    struct Stick
    {
        QString name;
        QString port;
        QString disk; // "sda"
        QVector<Partition> partitions;
    };
    struct Layer
    {
        QString source;
        QString folder;
    };

    SimulatedSticks() = default;
    void startLocked();
    QString plugLocked(const QString &name, const QString &port, bool announce);
    int findLocked(const QString &name) const;
    static BlockDevice diskDevice(const Stick &stick);
    static BlockDevice partitionDevice(const Stick &stick, const Partition &partition);
    static bool readPartitions(const QString &name, QVector<Partition> *partitions, QString *error);
    static QString folderOf(const Stick &stick, const QString &number);
    // The folder behind a device node, "" when no plugged stick has it.
    QString sourceFolderLocked(const QString &source, const QString &fsType, int *error) const;
    void touchNodes(const Stick &stick, bool present) const;
    void queue(const QString &action, const BlockDevice &device);

    mutable QMutex m_mutex;
    bool m_started = false;
    QVector<Stick> m_sticks;
    QList<BlockDeviceEvent> m_events;
    QHash<QString, QVector<Layer>> m_mounts; // by target
};

// The monitor and enumerations over the simulated sticks.
class SimulatedBlockDeviceSource : public BlockDeviceSource
{
public:
    bool open() override;
    std::optional<BlockDeviceEvent> receive() override;
    QVector<BlockDevice> disks() override;
    QVector<BlockDevice> partitions(const BlockDevice &disk) override;
    QString watchDirectory() const override;
};

// mount(2) and umount2(2) over the simulated sticks.
class SimulatedMountBackend : public MountBackend
{
public:
    int mount(const QString &source, const QString &target, const QString &fsType,
              unsigned long flags) override;
    int unmount(const QString &target, int flags) override;
};

} // namespace platform
