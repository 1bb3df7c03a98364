/*
 * Turns block-device events into mounts of USB sticks at one mount point and reports the outcome
 * to the stick manager. Once initialize has opened the device source, start clears leftovers,
 * starts the poll timer and scans the disks already present. From then on the timer and the
 * directory watcher both end in onDiskChanged, which takes one event and leads it to scanPorts or
 * handleRemoval. The mount record is shared under m_mountLock, which is released before the stick
 * manager is called or a signal goes out.
 */
#include "storage/UdevManager.h"

#include "Util/Common/Exceptions.h"
#include "Util/Common/FileUtils.h"
#include "Util/Common/StringUtils.h"
#include "app/PopUpManager.h"
#include "platform/DevicePath.h"
#include "platform/MountBackend.h"
#include "storage/UsbManager.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <exception>
#include <sys/mount.h>
#include <unistd.h>

namespace managers {

namespace {
// Leftover mounts of an earlier run that died are taken off at most this many times.
constexpr int kStaleMountLayers = 8;

bool onPort(const platform::BlockDevice &disk, const char *portPath)
{
    // A substring test, so a stick behind a hub matches too: a path holding "usb1/1-1/1-1.2"
    // contains "usb1/1-1/1-1".
    return disk.property(QStringLiteral("DEVPATH")).contains(QLatin1String(portPath));
}

// The partition number udev gave, or 0 when it has none (yet) or it is no number.
int partitionNumber(const platform::BlockDevice &partition, bool *labelled)
{
    // Text that is no number, as before udev has labelled the partition, ends in the exception;
    // labelled tells that 0 apart from a 0 udev really gave.
    try {
        const int number = util::StringUtils::toInt(
            partition.property(QStringLiteral("ID_PART_ENTRY_NUMBER")).toStdString());
        *labelled = true;
        return number;
    } catch (const std::exception &) {
        *labelled = false;
        return 0;
    }
}

// Takes the directory away only when it is empty and nothing is mounted there; rmdir refuses
// otherwise, so a call after a failed unmount changes nothing.
void removeMountPoint()
{
    ::rmdir(platform::devicePath(std::string(UdevManager::kMountPoint)).c_str());
}
} // namespace

UdevManager::UdevManager(QObject *parent)
    : QObject(parent)
    , m_usbManager(UsbManager::getInstance())
{
}

UdevManager::~UdevManager()
{
    // Runs before disconnect, so that usb1Gone and usb2Gone still reach their receivers.
    if (m_udevAvailable && m_source) {
        // A stick still mounted comes off, and the stick manager hears of it.
        for (const platform::BlockDevice &disk : m_source->disks())
            handleRemoval(disk);
    }
    disconnect();
    if (m_devWatcher)
        m_devWatcher->deleteLater();
    if (m_pollTimer)
        m_pollTimer->deleteLater();
}

void UdevManager::setBackends(std::unique_ptr<platform::BlockDeviceSource> source,
                              std::unique_ptr<platform::MountBackend> mounts)
{
    m_source = std::move(source);
    m_mounts = std::move(mounts);
}

void UdevManager::initialize()
{
    if (!m_source)
        m_source = platform::BlockDeviceSource::create();
    if (!m_mounts)
        m_mounts = platform::MountBackend::create();
    m_udevAvailable = m_source->open();
    if (!m_udevAvailable) {
        // The instrument still measures and stores internally; only sticks are not found.
        PopUpManager::getInstance()->handleAddNewPopUpMessage(
            QObject::tr("USB-Sticks werden nicht erkannt"), Warning, false, ModuleStorage,
            NoUdevCode);
    }
    if (!m_devWatcher) {
        // Has no parent, unlike the timer below, so the destructor must dispose of it.
        m_devWatcher = new QFileSystemWatcher();
        const QString dev = m_source->watchDirectory();
        if (m_udevAvailable && QFileInfo(dev).isDir())
            m_devWatcher->addPath(dev);
        connect(m_devWatcher, &QFileSystemWatcher::directoryChanged, this,
                &UdevManager::onDiskChanged);
    }
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        connect(m_pollTimer, &QTimer::timeout, this, &UdevManager::checkDiskChanged);
    }
}

void UdevManager::startUpCleanUp()
{
    // Per-port mount points under the root of a former layout.
    for (const char *port : {kPort1Path, kPort2Path}) {
        // For "usb1/1-1/1-1" the last slash is at 8, which gives the folder "/usb1/1-1" and the
        // pattern "1-1p*"; an entry "1-1p0" is then unmounted as "/usb1/1-1/1-1p0".
        const QString portPath = QString::fromLatin1(port);
        const int slash = portPath.lastIndexOf(QLatin1Char('/'));
        const QString folder = QStringLiteral("/") + portPath.left(slash);
        const QString pattern = portPath.mid(slash + 1) + QStringLiteral("p*");
        const QStringList matches = QDir(platform::devicePath(folder)).entryList({pattern},
                                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        for (const QString &match : matches)
            m_mounts->unmount(folder + QLatin1Char('/') + match, MNT_FORCE);
    }
    // A stick mounted by a run that ended without unmounting it: stale, possibly gone.
    if (!QFileInfo::exists(platform::devicePath(QString::fromLatin1(kMountPoint))))
        return;
    QMutexLocker locker(&m_mountLock);
    bool unmounted = false;
    // Mounts can lie on top of each other and each unmount takes off the top one; the first
    // failure, which is also what a bare directory gives, ends the loop.
    for (int i = 0; i < kStaleMountLayers; ++i) {
        if (m_mounts->unmount(QString::fromLatin1(kMountPoint), MNT_FORCE) != 0)
            break;
        unmounted = true;
    }
    if (unmounted)
        removeMountPoint();
}

void UdevManager::start()
{
    if (!m_mounts)
        return; // not initialised
    // Comes before the scan, so that a new mount does not land on a stale one, and also runs when
    // udev is missing.
    startUpCleanUp();
    if (!m_udevAvailable)
        return;
    m_pollTimer->start(kPollIntervalMs);
    // A stick plugged before power-on.
    for (const platform::BlockDevice &disk : m_source->disks())
        scanPorts(disk);
}

void UdevManager::checkDiskChanged()
{
    onDiskChanged(QStringLiteral("/dev"));
}

void UdevManager::onDiskChanged(QString sString)
{
    Q_UNUSED(sString)
    // A plug-in's reactions may let events run; a nested call leaves its event for the next tick.
    if (m_udevAvailable && m_source && !m_handlingEvent) {
        m_handlingEvent = true;
        // At most one event is taken per call, so three queued events need three calls. An action
        // other than the three below is consumed without effect.
        if (const auto event = m_source->receive()) {
            if (event->action == QLatin1String("add")) {
                scanPorts(event->device);
            } else if (event->action == QLatin1String("remove")) {
                handleRemoval(event->device);
            } else if (event->action == QLatin1String("move")) {
                handleRemoval(event->device);
                scanPorts(event->device);
            }
        }
        m_handlingEvent = false;
    }
    emit storagesChecked();
}

bool UdevManager::scanPorts(const platform::BlockDevice &disk)
{
    bool mounted = false;
    if (onPort(disk, kPort1Path))
        mounted = scanPort1(disk);
    else if (onPort(disk, kPort2Path))
        mounted = scanPort2(disk);
    else
        return false;
    if (mounted) {
        {
            // The lock ends with this block: the mutex is not recursive, and a reaction to
            // onUsbMounted that asks for mountedDiskNode would otherwise wait for itself.
            QMutexLocker locker(&m_mountLock);
            m_mountedDisk = disk;
        }
        if (m_usbManager)
            m_usbManager->onUsbMounted();
    } else if (m_usbManager) {
        m_usbManager->handleUsbNotMounted();
    }
    return mounted;
}

bool UdevManager::scanPort1(const platform::BlockDevice &disk)
{
    return scanPartitions(disk);
}

bool UdevManager::scanPort2(const platform::BlockDevice &disk)
{
    return scanPartitions(disk);
}

bool UdevManager::scanPartitions(const platform::BlockDevice &disk)
{
    // Twenty attempts mean nineteen pauses of 100 ms, so an unlabelled stick holds the calling
    // thread for about 1.9 s before this gives up.
    for (int failed = 0;;) {
        // Read afresh on every attempt: udev labels the partitions shortly after the disk.
        const QVector<platform::BlockDevice> partitions = m_source->partitions(disk);
        if (partitions.isEmpty())
            return false; // no partition table: the whole disk is not mounted
        bool labelled = false;
        partitionNumber(partitions.first(), &labelled);
        if (!labelled) {
            if (++failed >= kPartitionAttempts)
                return false;
            QThread::msleep(kPartitionRetryMs);
            continue;
        }
        bool outcome = false;
        for (const platform::BlockDevice &partition : partitions) {
            const int number = partitionNumber(partition, &labelled);
            const QString fsType = partition.property(QStringLiteral("ID_FS_TYPE"));
            // Numbers below 1 are refused, which keeps the recorded index from going negative:
            // partition 1 is stored as 0.
            if (!labelled || number < 1 || fsType.isEmpty())
                outcome = false;
            else
                outcome = mountPartition(number - 1, partition.property(QStringLiteral("DEVNAME")),
                                         fsType);
        }
        return outcome;
    }
}

bool UdevManager::mountPartition(int partitionIndex, const QString &devNode, const QString &fsType)
{
    QMutexLocker locker(&m_mountLock);
    if (!m_mounts
        || !util::FileUtils::makeDirs(platform::devicePath(std::string(kMountPoint))))
        return false;
    // A stick is foreign media: nothing on it may run, become root or reach a device.
    const int error = m_mounts->mount(devNode, QString::fromLatin1(kMountPoint), fsType,
                                      MS_NOSUID | MS_NODEV | MS_NOEXEC);
    // EBUSY, which the kernel gives for a device already mounted at this point, counts as success
    // and is recorded like a fresh mount.
    if (error != 0 && error != EBUSY)
        return false;
    m_mountedPartitions.append(partitionIndex);
    return true;
}

void UdevManager::unmountStick()
{
    QMutexLocker locker(&m_mountLock);
    if (!m_mounts)
        return;
    // Taken before the loop because the list shrinks in it. With two records, a live size would be
    // 1 when i reaches 1, and the lower mount would stay.
    const int layers = m_mountedPartitions.size();
    for (int i = 0; i < layers; ++i) {
        // A failed unmount keeps its record, so a later call tries it again.
        if (m_mounts->unmount(QString::fromLatin1(kMountPoint), MNT_FORCE) == 0)
            m_mountedPartitions.removeLast();
        removeMountPoint();
    }
}

void UdevManager::handleRemoval(const platform::BlockDevice &disk)
{
    const bool port1 = onPort(disk, kPort1Path);
    if (!port1 && !onPort(disk, kPort2Path))
        return;
    unmountStick();
    {
        // Locked anew rather than held since before unmountStick, which takes the same mutex
        // itself and would deadlock.
        QMutexLocker locker(&m_mountLock);
        m_mountedDisk = platform::BlockDevice();
    }
    if (m_usbManager)
        m_usbManager->onUsbUnmounted();
    if (port1)
        emit usb1Gone();
    else
        emit usb2Gone();
}

bool UdevManager::remountStick()
{
    QString sysPath;
    {
        QMutexLocker locker(&m_mountLock);
        // Copied out under the lock, since scanPorts below takes the same mutex.
        sysPath = m_mountedDisk.sysPath;
    }
    if (sysPath.isEmpty() || !m_source)
        return false;
    // The disk is looked up afresh, so its current description is scanned, and one no longer
    // present gives false.
    for (const platform::BlockDevice &disk : m_source->disks())
        if (disk.sysPath == sysPath)
            return scanPorts(disk);
    return false;
}

QString UdevManager::mountedDiskNode() const
{
    QMutexLocker locker(&m_mountLock);
    return m_mountedDisk.property(QStringLiteral("DEVNAME"));
}

QList<int> UdevManager::mountedPartitions() const
{
    QMutexLocker locker(&m_mountLock);
    return m_mountedPartitions;
}

} // namespace managers
