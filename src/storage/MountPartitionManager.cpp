#include "storage/MountPartitionManager.h"

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "app/PopUpManager.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "Util/Common/FileUtils.h"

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
    // its parent, so the whole path is made, durably: without the partition the data folders
    // and everything in them live in it.
    util::FileUtils::makeFolderDurably(platform::devicePath(std::string(kMountPoint)));
    const platform::CommandResult result = platform::SystemCommandRunner::instance().run(
        QStringLiteral("mount"), { QString::fromLatin1(kPartition), QString::fromLatin1(kMountPoint) },
        30000);
    readyMount(result.exitCode, result.started && result.exitCode >= 0 ? QProcess::NormalExit
                                                                        : QProcess::CrashExit);
}

void MountPartitionManager::readyMount(int exitCode, QProcess::ExitStatus status)
{
    // The folders are made either way, on the partition or in the bare mount point.
    for (const char *folder : kDataFolders) {
        const std::string path = platform::devicePath(std::string(folder));
        if (util::FileUtils::isDirectory(util::FileUtils::parentPath(path)))
            util::FileUtils::makeFolderDurably(path);
    }
    if (exitCode == 0 && status == QProcess::NormalExit)
        return;
    // Already mounted also fails here; the line costs nothing and tells service where the
    // user's data went.
    const QString reason = status == QProcess::NormalExit
        ? QStringLiteral("exit code %1").arg(exitCode)
        : QStringLiteral("did not run or end");
    PopUpManager::getInstance()->handleSaveMessagesToFile(
        PopUpManager::logCode(Warning, ModuleStorage, MountFailedCode)
        + QStringLiteral(" mount %1 %2 failed (%3): data on the root file system")
              .arg(QLatin1String(kPartition), QLatin1String(kMountPoint), reason));
}

void MountPartitionManager::createDataDirectory()
{
}

} // namespace managers
