/*
 * Prefixes absolute paths with a root directory, taken from an override set in this process or
 * else from QOVII_ROOT, which is read anew on each call. The lock keeps the override's flag and
 * text in step.
 */
#include "platform/DevicePath.h"

#include <QDir>
#include <QReadWriteLock>

namespace platform {

namespace {
QReadWriteLock g_lock;
bool g_overridden = false;
QString g_root;

QString currentRoot()
{
    {
        QReadLocker locker(&g_lock);
        if (g_overridden)
            return g_root;
    }
    QString root = qEnvironmentVariable("QOVII_ROOT");
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}
} // namespace

QString deviceRoot()
{
    return currentRoot();
}

void setDeviceRoot(const QString &root)
{
    QWriteLocker locker(&g_lock);
    g_root = root;
    // Stops at one character, so "/" does not shrink to the empty root that lifts the override.
    while (g_root.size() > 1 && g_root.endsWith(QLatin1Char('/')))
        g_root.chop(1);
    g_overridden = !g_root.isEmpty();
}

QString devicePath(const QString &path)
{
    const QString root = currentRoot();
    if (root.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return path;
    // Already inside the root (a path built from another mapped path): leave it.
    if (path == root || path.startsWith(root + QLatin1Char('/')))
        return path;
    // Root "/tmp/dev" and path "/dev/gadget" give "/tmp/dev/dev/gadget".
    return root + path;
}

std::string devicePath(const std::string &path)
{
    return devicePath(QString::fromStdString(path)).toStdString();
}

std::string devicePath(const char *path)
{
    return devicePath(std::string(path ? path : ""));
}

} // namespace platform
