#include "platform/SimulatedSticks.h"

#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cerrno>
#include <sys/mount.h>

namespace platform {

namespace {
bool validName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$"));
    return pattern.match(name).hasMatch();
}

bool validPort(const QString &port)
{
    static const QRegularExpression pattern(QStringLiteral("^usb[0-9]+(/[0-9]+-[0-9]+(\\.[0-9]+)*)+$"));
    return pattern.match(port).hasMatch();
}

QString mountFlagsText(unsigned long flags)
{
    QStringList words;
    if (flags & MS_RDONLY)
        words << QStringLiteral("ro");
    if (flags & MS_NOSUID)
        words << QStringLiteral("nosuid");
    if (flags & MS_NODEV)
        words << QStringLiteral("nodev");
    if (flags & MS_NOEXEC)
        words << QStringLiteral("noexec");
    const unsigned long known = MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC;
    if (flags & ~known)
        words << QStringLiteral("0x%1").arg(flags & ~known, 0, 16);
    return words.isEmpty() ? QStringLiteral("none") : words.join(QLatin1Char(','));
}

QString unmountFlagsText(int flags)
{
    QStringList words;
    if (flags & MNT_FORCE)
        words << QStringLiteral("force");
    if (flags & MNT_DETACH)
        words << QStringLiteral("detach");
    if (flags & ~(MNT_FORCE | MNT_DETACH))
        words << QStringLiteral("0x%1").arg(flags & ~(MNT_FORCE | MNT_DETACH), 0, 16);
    return words.isEmpty() ? QStringLiteral("none") : words.join(QLatin1Char(','));
}

QString sticksRoot()
{
    return devicePath(QStringLiteral("/sticks"));
}

// Where a covered mount point's own content waits while something is mounted on it.
QString coveredPath(const QString &target)
{
    QString key = target;
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    return devicePath(QStringLiteral("/run/sim-mounts/") + key);
}

bool isStickLink(const QFileInfo &info)
{
    return info.isSymLink() && info.symLinkTarget().startsWith(sticksRoot() + QLatin1Char('/'));
}

bool pointLink(const QString &link, const QString &folder)
{
    QFile::remove(link);
    return QFile::link(folder, link);
}
} // namespace

SimulatedSticks &SimulatedSticks::instance()
{
    static SimulatedSticks sticks;
    return sticks;
}

void SimulatedSticks::reset()
{
    QMutexLocker locker(&m_mutex);
    m_started = false;
    m_sticks.clear();
    m_events.clear();
    m_mounts.clear();
}

void SimulatedSticks::start()
{
    QMutexLocker locker(&m_mutex);
    startLocked();
    m_events.clear();
}

void SimulatedSticks::startLocked()
{
    if (m_started)
        return;
    m_started = true;
    QFile file(devicePath(QStringLiteral("/run/cm33-scenario.json")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonArray names
        = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("sticks")).toArray();
    for (const QJsonValue &name : names) {
        if (findLocked(name.toString()) < 0)
            plugLocked(name.toString(), QString::fromLatin1(kDefaultPort), false);
    }
}

int SimulatedSticks::findLocked(const QString &name) const
{
    for (int i = 0; i < m_sticks.size(); ++i)
        if (m_sticks.at(i).name == name)
            return i;
    return -1;
}

bool SimulatedSticks::readPartitions(const QString &name, QVector<Partition> *partitions,
                                     QString *error)
{
    partitions->clear();
    QFile file(sticksRoot() + QLatin1Char('/') + name + QStringLiteral(".json"));
    if (!file.exists()) {
        partitions->append({QStringLiteral("1"), QStringLiteral("vfat")});
        return true;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = file.open(QIODevice::ReadOnly)
        ? QJsonDocument::fromJson(file.readAll(), &parseError)
        : QJsonDocument();
    const QJsonValue list = document.object().value(QStringLiteral("partitions"));
    if (!document.isObject() || !list.isArray()) {
        *error = QStringLiteral("bad %1.json: want {\"partitions\": [{\"number\": 1, \"fs\": \"vfat\"}]}").arg(name);
        return false;
    }
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonObject o = entry.toObject();
        Partition partition;
        const QJsonValue number = o.value(QStringLiteral("number"));
        if (number.isDouble())
            partition.number = QString::number(number.toInt());
        partition.fs = o.value(QStringLiteral("fs")).toString();
        partitions->append(partition);
    }
    return true;
}

QString SimulatedSticks::folderOf(const Stick &stick, const QString &number)
{
    const QString base = sticksRoot() + QLatin1Char('/') + stick.name;
    return number.isEmpty() || number == QLatin1String("1") ? base : base + QStringLiteral("-p") + number;
}

BlockDevice SimulatedSticks::diskDevice(const Stick &stick)
{
    BlockDevice d;
    const QString devPath = QStringLiteral("/devices/platform/soc/usb-host/") + stick.port
        + QStringLiteral(":1.0/host0/target0:0:0/0:0:0:0/block/") + stick.disk;
    d.sysPath = QStringLiteral("/sys") + devPath;
    d.properties.insert(QStringLiteral("DEVPATH"), devPath);
    d.properties.insert(QStringLiteral("DEVTYPE"), QStringLiteral("disk"));
    d.properties.insert(QStringLiteral("DEVNAME"), QStringLiteral("/dev/") + stick.disk);
    d.properties.insert(QStringLiteral("ID_PART_ENTRY_NUMBER"), QString());
    // Without a partition table the file system lies on the whole disk.
    d.properties.insert(QStringLiteral("ID_FS_TYPE"),
                        stick.partitions.isEmpty() ? QStringLiteral("vfat") : QString());
    return d;
}

BlockDevice SimulatedSticks::partitionDevice(const Stick &stick, const Partition &partition)
{
    BlockDevice d;
    const BlockDevice disk = diskDevice(stick);
    // An unlabelled partition still has a node; it is named by its place.
    const QString node = stick.disk + (partition.number.isEmpty() ? QStringLiteral("0") : partition.number);
    d.sysPath = disk.sysPath + QLatin1Char('/') + node;
    d.properties.insert(QStringLiteral("DEVPATH"), disk.property(QStringLiteral("DEVPATH")) + QLatin1Char('/') + node);
    d.properties.insert(QStringLiteral("DEVTYPE"), QStringLiteral("partition"));
    d.properties.insert(QStringLiteral("DEVNAME"), QStringLiteral("/dev/") + node);
    d.properties.insert(QStringLiteral("ID_PART_ENTRY_NUMBER"), partition.number);
    d.properties.insert(QStringLiteral("ID_FS_TYPE"), partition.fs);
    return d;
}

void SimulatedSticks::touchNodes(const Stick &stick, bool present) const
{
    const QString dev = devicePath(QStringLiteral("/dev"));
    QDir().mkpath(dev);
    QStringList nodes{stick.disk};
    for (const Partition &p : stick.partitions)
        if (!p.number.isEmpty())
            nodes << stick.disk + p.number;
    for (const QString &node : nodes) {
        QFile file(dev + QLatin1Char('/') + node);
        if (present)
            file.open(QIODevice::WriteOnly);
        else
            file.remove();
    }
}

void SimulatedSticks::queue(const QString &action, const BlockDevice &device)
{
    m_events.append({action, device});
}

QString SimulatedSticks::plugLocked(const QString &name, const QString &port, bool announce)
{
    if (!validName(name))
        return QStringLiteral("bad stick name (letters, digits, '.', '_', '-')");
    if (!validPort(port))
        return QStringLiteral("bad port path (like usb2/2-1/2-1)");
    if (findLocked(name) >= 0)
        return QStringLiteral("stick %1 is plugged already").arg(name);
    Stick stick;
    stick.name = name;
    stick.port = port;
    QString error;
    if (!readPartitions(name, &stick.partitions, &error))
        return error;
    for (char letter = 'a'; letter <= 'z' && stick.disk.isEmpty(); ++letter) {
        const QString disk = QStringLiteral("sd") + QLatin1Char(letter);
        bool taken = false;
        for (const Stick &s : m_sticks)
            taken = taken || s.disk == disk;
        if (!taken)
            stick.disk = disk;
    }
    if (stick.disk.isEmpty())
        return QStringLiteral("too many sticks");
    QDir().mkpath(folderOf(stick, QString()));
    for (const Partition &p : stick.partitions)
        if (!p.number.isEmpty())
            QDir().mkpath(folderOf(stick, p.number));
    m_sticks.append(stick);
    touchNodes(stick, true);
    if (announce)
        queue(QStringLiteral("add"), diskDevice(stick));
    return QString();
}

QString SimulatedSticks::plug(const QString &name, const QString &port)
{
    QMutexLocker locker(&m_mutex);
    return plugLocked(name, port, true);
}

QString SimulatedSticks::pull(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    const int i = findLocked(name);
    if (i < 0)
        return QStringLiteral("no stick %1").arg(name);
    const Stick stick = m_sticks.takeAt(i);
    touchNodes(stick, false);
    queue(QStringLiteral("remove"), diskDevice(stick));
    return QString();
}

QString SimulatedSticks::change(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    const int i = findLocked(name);
    if (i < 0)
        return QStringLiteral("no stick %1").arg(name);
    // A re-partitioned stick: its table is read again.
    QString error;
    QVector<Partition> partitions;
    if (!readPartitions(name, &partitions, &error))
        return error;
    m_sticks[i].partitions = partitions;
    touchNodes(m_sticks[i], true);
    queue(QStringLiteral("change"), diskDevice(m_sticks[i]));
    return QString();
}

QString SimulatedSticks::move(const QString &name, const QString &port)
{
    QMutexLocker locker(&m_mutex);
    const int i = findLocked(name);
    if (i < 0)
        return QStringLiteral("no stick %1").arg(name);
    if (!validPort(port))
        return QStringLiteral("bad port path (like usb2/2-1/2-1)");
    m_sticks[i].port = port;
    touchNodes(m_sticks[i], true);
    queue(QStringLiteral("move"), diskDevice(m_sticks[i]));
    return QString();
}

QStringList SimulatedSticks::list() const
{
    QMutexLocker locker(&m_mutex);
    QStringList lines;
    for (const Stick &stick : m_sticks) {
        QStringList parts;
        for (const Partition &p : stick.partitions)
            parts << (p.number.isEmpty() ? QStringLiteral("?") : p.number) + QLatin1Char(':')
                    + (p.fs.isEmpty() ? QStringLiteral("-") : p.fs);
        bool mounted = false;
        for (const auto &layers : m_mounts)
            for (const Layer &layer : layers)
                mounted = mounted || layer.source.startsWith(QStringLiteral("/dev/") + stick.disk);
        lines << QStringLiteral("stick %1 port=%2 disk=/dev/%3 partitions=%4 mounted=%5")
                     .arg(stick.name, stick.port, stick.disk,
                          parts.isEmpty() ? QStringLiteral("none") : parts.join(QLatin1Char(',')))
                     .arg(mounted ? 1 : 0);
    }
    return lines;
}

QString SimulatedSticks::usage()
{
    return QStringLiteral("stick plug NAME [PORT], stick pull NAME, stick change NAME, stick list "
                          "(files in sticks/NAME, partitions in sticks/NAME.json; PORT default %1)")
        .arg(QLatin1String(kDefaultPort));
}

QString SimulatedSticks::command(const QStringList &arguments)
{
    SimulatedSticks &sticks = instance();
    const QString verb = arguments.value(0);
    QString error;
    if (verb == QLatin1String("plug") && (arguments.size() == 2 || arguments.size() == 3))
        error = sticks.plug(arguments[1], arguments.value(2, QString::fromLatin1(kDefaultPort)));
    else if (verb == QLatin1String("pull") && arguments.size() == 2)
        error = sticks.pull(arguments[1]);
    else if (verb == QLatin1String("change") && arguments.size() == 2)
        error = sticks.change(arguments[1]);
    else if (verb == QLatin1String("list") && arguments.size() == 1) {
        const QStringList lines = sticks.list();
        return lines.isEmpty() ? QStringLiteral("ok")
                               : lines.join(QLatin1Char('\n')) + QStringLiteral("\nok");
    } else
        error = QStringLiteral("usage: ") + usage();
    return error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error ") + error;
}

std::optional<BlockDeviceEvent> SimulatedSticks::takeEvent()
{
    QMutexLocker locker(&m_mutex);
    if (m_events.isEmpty())
        return std::nullopt;
    return m_events.takeFirst();
}

QVector<BlockDevice> SimulatedSticks::disks() const
{
    QMutexLocker locker(&m_mutex);
    QVector<BlockDevice> result;
    for (const Stick &stick : m_sticks)
        result.append(diskDevice(stick));
    return result;
}

QVector<BlockDevice> SimulatedSticks::partitions(const BlockDevice &disk) const
{
    QMutexLocker locker(&m_mutex);
    QVector<BlockDevice> result;
    for (const Stick &stick : m_sticks) {
        if (diskDevice(stick).sysPath != disk.sysPath)
            continue;
        for (const Partition &p : stick.partitions)
            result.append(partitionDevice(stick, p));
    }
    return result;
}

QString SimulatedSticks::sourceFolderLocked(const QString &source, const QString &fsType,
                                            int *error) const
{
    for (const Stick &stick : m_sticks) {
        const BlockDevice disk = diskDevice(stick);
        if (disk.property(QStringLiteral("DEVNAME")) == source) {
            if (!stick.partitions.isEmpty()) {
                *error = EINVAL; // a partition table is no file system
                return QString();
            }
            return folderOf(stick, QString());
        }
        for (const Partition &p : stick.partitions) {
            if (partitionDevice(stick, p).property(QStringLiteral("DEVNAME")) != source)
                continue;
            if (p.fs.isEmpty() || p.fs != fsType) {
                *error = EINVAL;
                return QString();
            }
            return folderOf(stick, p.number);
        }
    }
    *error = ENOENT;
    return QString();
}

int SimulatedSticks::mount(const QString &source, const QString &target, const QString &fsType,
                           unsigned long flags)
{
    QMutexLocker locker(&m_mutex);
    const CommandResult scripted = SystemCommandRunner::instance().recordCall(
        QStringLiteral("mount(2)"), {source, target, fsType, mountFlagsText(flags)});
    if (scripted.exitCode != 0)
        return scripted.exitCode > 0 ? scripted.exitCode : EIO;
    // Without a device root the mount point would be this machine's own.
    if (deviceRoot().isEmpty())
        return EPERM;
    int error = 0;
    const QString folder = sourceFolderLocked(source, fsType, &error);
    if (folder.isEmpty())
        return error;
    const QString path = devicePath(target);
    const QFileInfo info(path);
    if (!info.isDir())
        return ENOENT;
    QVector<Layer> &layers = m_mounts[target];
    for (const Layer &layer : layers)
        if (layer.source == source)
            return EBUSY;
    if (layers.isEmpty() && !info.isSymLink()) {
        // The mount point's own content is hidden while the stick covers it.
        const QString covered = coveredPath(target);
        QDir().mkpath(QFileInfo(covered).absolutePath());
        QDir(covered).removeRecursively();
        if (!QDir().rename(path, covered))
            return EIO;
    }
    if (!pointLink(path, folder))
        return EIO;
    layers.append({source, folder});
    return 0;
}

int SimulatedSticks::unmount(const QString &target, int flags)
{
    QMutexLocker locker(&m_mutex);
    const CommandResult scripted = SystemCommandRunner::instance().recordCall(
        QStringLiteral("umount2(2)"), {target, unmountFlagsText(flags)});
    if (scripted.exitCode != 0)
        return scripted.exitCode > 0 ? scripted.exitCode : EIO;
    if (deviceRoot().isEmpty())
        return EPERM;
    const QString path = devicePath(target);
    QVector<Layer> &layers = m_mounts[target];
    if (layers.isEmpty()) {
        // A mount left behind by an earlier run of the program.
        if (!isStickLink(QFileInfo(path)))
            return EINVAL;
        QFile::remove(path);
        QDir().mkdir(path);
        return 0;
    }
    layers.removeLast();
    if (!layers.isEmpty())
        return pointLink(path, layers.last().folder) ? 0 : EIO;
    m_mounts.remove(target);
    QFile::remove(path);
    const QString covered = coveredPath(target);
    if (!QFileInfo(covered).isDir() || !QDir().rename(covered, path))
        QDir().mkdir(path);
    return 0;
}

QStringList SimulatedSticks::mountsAt(const QString &target) const
{
    QMutexLocker locker(&m_mutex);
    QStringList sources;
    for (const Layer &layer : m_mounts.value(target))
        sources << layer.source;
    return sources;
}

bool SimulatedBlockDeviceSource::open()
{
    SimulatedSticks::instance().start();
    QDir().mkpath(watchDirectory());
    return true;
}

std::optional<BlockDeviceEvent> SimulatedBlockDeviceSource::receive()
{
    return SimulatedSticks::instance().takeEvent();
}

QVector<BlockDevice> SimulatedBlockDeviceSource::disks()
{
    return SimulatedSticks::instance().disks();
}

QVector<BlockDevice> SimulatedBlockDeviceSource::partitions(const BlockDevice &disk)
{
    return SimulatedSticks::instance().partitions(disk);
}

QString SimulatedBlockDeviceSource::watchDirectory() const
{
    return devicePath(QStringLiteral("/dev"));
}

int SimulatedMountBackend::mount(const QString &source, const QString &target,
                                 const QString &fsType, unsigned long flags)
{
    return SimulatedSticks::instance().mount(source, target, fsType, flags);
}

int SimulatedMountBackend::unmount(const QString &target, int flags)
{
    return SimulatedSticks::instance().unmount(target, flags);
}

} // namespace platform
