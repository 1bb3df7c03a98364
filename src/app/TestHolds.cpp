/*
 * Stops the program at named points for as long as a marker file exists. Both entry points get the
 * path from holdFile() and go straight on when it is empty or the file is absent. After that
 * holdHere() polls and blocks its thread, while whenReleased() watches the file and leaves the
 * event loop running.
 */
#include "app/TestHolds.h"

#include "app/QtApplicationManager.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <cerrno>
#include <ctime>
#include <sys/stat.h>

namespace testholds {

namespace {

// The point's file, empty when no test asks for holds.
QByteArray holdFile(const char *point)
{
    const QByteArray folder = qgetenv("QOVII_TEST_HOLD");
    if (folder.isEmpty())
        return {};
    return folder + '/' + point;
}

bool exists(const QByteArray &file)
{
    struct stat info;
    return ::stat(file.constData(), &info) == 0;
}

void report(const char *point)
{
    managers::QtApplicationManager::traceReport(QStringLiteral("held at ") + QLatin1String(point));
}

} // namespace

void holdHere(const char *point)
{
    const QByteArray file = holdFile(point);
    if (file.isEmpty() || !exists(file))
        return;
    report(point);
    // The test removes the file once it has done what it holds the program for.
    const struct timespec step = {0, 2 * 1000 * 1000};
    while (exists(file)) {
        struct timespec left = step;
        // An interrupted sleep leaves the rest in left and carries on with it, so a signal does
        // not cut the 2 ms step short.
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
}

void whenReleased(const char *point, QObject *context, std::function<void()> then)
{
    const QByteArray file = holdFile(point);
    if (file.isEmpty() || !exists(file)) {
        then();
        return;
    }
    auto *watcher = new QFileSystemWatcher(context);
    const QString path = QFile::decodeName(file);
    const auto release = [watcher, path, then] {
        // The file watcher and the queued call below can both report the same removal; the
        // property lets then run once. A report about a file that still exists is passed over.
        if (QFileInfo::exists(path) || !watcher->property("holding").toBool())
            return;
        watcher->setProperty("holding", false);
        watcher->deleteLater();
        then();
    };
    watcher->setProperty("holding", true);
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, context, release);
    watcher->addPath(path);
    report(point);
    // Removed before the watch began.
    if (!QFileInfo::exists(path))
        QMetaObject::invokeMethod(context, release, Qt::QueuedConnection);
}

} // namespace testholds
