#include "storage/MountPartitionManager.h"

#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"

#include <QDir>

namespace managers {

namespace {
const char kPartition[] = "/dev/mmcblk0p3";
const char kMountPoint[] = "/mnt/mntuser";
const char *const kDataFolders[] = { "/mnt/mntuser/data", "/mnt/mntuser/data/Measurements",
    "/mnt/mntuser/data/Templates", "/mnt/mntuser/data/Media" };
} // namespace

MountPartitionManager::MountPartitionManager(QObject *parent)
    : QObject(parent)
{
}

void MountPartitionManager::MountUserPartition()
{
    // The mount point belongs to the root file system; a fresh desktop device root lacks even
    // its parent, so the whole path is made.
    QDir().mkpath(platform::devicePath(QString::fromLatin1(kMountPoint)));
    // A failed mount (already mounted, no partition) is not examined: the folders are made
    // either way, on the partition or in the bare mount point.
    platform::SystemCommandRunner::instance().run(QStringLiteral("mount"),
        { QString::fromLatin1(kPartition), QString::fromLatin1(kMountPoint) }, 30000);
    for (const char *folder : kDataFolders)
        QDir().mkdir(platform::devicePath(QString::fromLatin1(folder)));
}

} // namespace managers
