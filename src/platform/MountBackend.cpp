/*
 * Chooses between simulated and kernel mounting by asking the command runner whether it is
 * simulated, and implements the kernel side as direct system calls that turn a failure into its
 * errno value.
 */
#include "platform/MountBackend.h"

#include "platform/SimulatedSticks.h"
#include "platform/SystemCommandRunner.h"

#include <cerrno>
#include <sys/mount.h>

namespace platform {

std::unique_ptr<MountBackend> MountBackend::create()
{
    if (SystemCommandRunner::instance().isSimulated())
        return std::make_unique<SimulatedMountBackend>();
    return std::make_unique<SystemMountBackend>();
}

int SystemMountBackend::mount(const QString &source, const QString &target,
                              const QString &fsType, unsigned long flags)
{
    const QByteArray s = source.toLocal8Bit();
    const QByteArray t = target.toLocal8Bit();
    const QByteArray f = fsType.toLocal8Bit();
    // errno is read only after a failed call, since success does not reset it. The null data
    // argument passes no filesystem-specific options.
    return ::mount(s.constData(), t.constData(), f.constData(), flags, nullptr) == 0 ? 0 : errno;
}

int SystemMountBackend::unmount(const QString &target, int flags)
{
    return ::umount2(target.toLocal8Bit().constData(), flags) == 0 ? 0 : errno;
}

} // namespace platform
