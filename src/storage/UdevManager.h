#pragma once

#include "Util/Common/Singleton.h"
#include "platform/BlockDeviceSource.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace platform {
class MountBackend;
}

namespace managers {

class UsbManager;

// Finds USB sticks on the first port of either USB bus (also behind a hub there), mounts every
// partition of a stick that carries a file system at "/media/usb0p0" (without set-user-id
// programs, device nodes or program execution), unmounts it when the stick goes, and tells the
// stick manager. Block devices come from udev (or the desktop's simulated sticks), mounts from
// the kernel (or their stand-in).
//
// GUI thread only: a 500 ms poll timer and a watcher of "/dev" read the monitor; mountLock
// still guards the mount record and the mount calls.
class UdevManager : public QObject, public util::Singleton<UdevManager>
{
    Q_OBJECT

public:
    static constexpr const char *kPort1Path = "usb1/1-1/1-1";
    static constexpr const char *kPort2Path = "usb2/2-1/2-1";
    static constexpr const char *kMountPoint = "/media/usb0p0";
    static constexpr int kPollIntervalMs = 500;
    static constexpr int kPartitionAttempts = 20;
    static constexpr int kPartitionRetryMs = 100;
    // The message-log code when udev is missing (storage module).
    static constexpr int NoUdevCode = 10;

    explicit UdevManager(QObject *parent = nullptr);
    ~UdevManager() override;

    // Before initialize: other backends than the platform's (tests).
    void setBackends(std::unique_ptr<platform::BlockDeviceSource> source,
                     std::unique_ptr<platform::MountBackend> mounts);

    // The disk node ("/dev/sdb") of the stick whose partitions are mounted now, "" when none.
    QString mountedDiskNode() const;
    // Partition numbers minus one, in the order of mounting.
    QList<int> mountedPartitions() const;
    bool udevAvailable() const { return m_udevAvailable; }

    bool scanPorts(const platform::BlockDevice &disk);
    bool scanPort1(const platform::BlockDevice &disk);
    bool scanPort2(const platform::BlockDevice &disk);
    bool mountPartition(int partitionIndex, const QString &devNode, const QString &fsType);
    void unmountStick();
    void handleRemoval(const platform::BlockDevice &disk);
    // Mounts the recorded disk again (after formatting it); true when it is mounted.
    bool remountStick();

signals:
    void storagesChecked();
    void usb1Gone();
    void usb2Gone();

public slots:
    void initialize();
    void start();
    void checkDiskChanged();
    void onDiskChanged(QString sString = QString());

private:
    bool scanPartitions(const platform::BlockDevice &disk);
    void startUpCleanUp();

    std::unique_ptr<platform::BlockDeviceSource> m_source;
    std::unique_ptr<platform::MountBackend> m_mounts;
    bool m_udevAvailable = false;
    QFileSystemWatcher *m_devWatcher = nullptr;
    QTimer *m_pollTimer = nullptr;
    mutable QMutex m_mountLock;
    QList<int> m_mountedPartitions;
    platform::BlockDevice m_mountedDisk;
    QPointer<UsbManager> m_usbManager;
    bool m_handlingEvent = false;
};

} // namespace managers
