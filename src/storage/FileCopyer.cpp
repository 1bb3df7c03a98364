#include "storage/FileCopyer.h"

#include "Util/Common/FileUtils.h"
#include "measurement/Measurement.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace managers {

namespace {
// The measurement a file belongs to ("Test" for "Test.dwco.index"), "" for other files.
QString familyOf(const QString &fileName, QStringList suffixes)
{
    // The longest suffix first: "x.dwco.preview.index" is no "x.dwco.preview" file.
    std::sort(suffixes.begin(), suffixes.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &suffix : suffixes) {
        const QString tail = QLatin1Char('.') + suffix;
        if (fileName.size() > tail.size() && fileName.endsWith(tail))
            return fileName.left(fileName.size() - tail.size());
    }
    return QString();
}

bool taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
} // namespace

FileCopyer::FileCopyer(QThread *thread)
    : m_internalRoot(QStringLiteral("/mnt/mntuser/data"))
    , m_usbRoot(QStringLiteral("/media/usb0p0"))
    , m_internalMeasurements(m_internalRoot + QStringLiteral("/Measurements"))
    , m_internalTemplates(m_internalRoot + QStringLiteral("/Templates"))
    , m_internalMedia(m_internalRoot + QStringLiteral("/Media"))
    , m_usbMeasurements(m_usbRoot + QStringLiteral("/Measurements"))
    , m_usbTemplates(m_usbRoot + QStringLiteral("/Templates"))
    , m_usbMedia(m_usbRoot + QStringLiteral("/Media"))
{
    connect(thread, &QThread::started, this, &FileCopyer::run);
    connect(this, &FileCopyer::finished, thread, &QThread::quit);
    connect(this, &FileCopyer::finished, this, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

QString FileCopyer::numberedName(const QString &fileName, int n)
{
    if (n <= 0)
        return fileName;
    // The number goes after the part before the first dot: "a.b.c" becomes "a(1).b.c".
    const int dot = fileName.indexOf(QLatin1Char('.'));
    const QString number = QStringLiteral("(%1)").arg(n);
    return dot < 0 ? fileName + number : fileName.left(dot) + number + fileName.mid(dot);
}

bool FileCopyer::moveFolder(const QString &source, const QString &destination,
                            const QStringList &familySuffixes)
{
    const QDir folder(source);
    if (!folder.exists())
        return true;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System,
                                               QDir::Name | QDir::IgnoreCase);
    bool ok = true;
    QSet<QString> done;
    for (const QString &name : names) {
        if (done.contains(name))
            continue;
        // One level only: a stick that went leaves no mount point to create folders in.
        if (!QFileInfo(destination).isDir() && !QDir().mkdir(destination))
            return false;
        QStringList group{name};
        const QString family = familyOf(name, familySuffixes);
        if (!family.isEmpty()) {
            group.clear();
            for (const QString &suffix : familySuffixes) {
                const QString member = family + QLatin1Char('.') + suffix;
                if (names.contains(member))
                    group << member;
            }
        }
        for (const QString &member : group)
            done.insert(member);
        int n = 0;
        for (; n <= kMaxNumber; ++n) {
            bool free = true;
            for (const QString &member : group)
                free = free && !taken(destination + QLatin1Char('/') + numberedName(member, n));
            if (free)
                break;
        }
        if (n > kMaxNumber) {
            ok = false; // every name is taken: the files stay internal
            continue;
        }
        for (const QString &member : group) {
            const QString from = source + QLatin1Char('/') + member;
            const QString to = destination + QLatin1Char('/') + numberedName(member, n);
            // Across file systems the copy is complete on the stick before the source goes.
            if (!util::FileUtils::move(from.toStdString(), to.toStdString()))
                ok = false;
        }
    }
    return ok;
}

void FileCopyer::run()
{
    using platform::devicePath;
    // All three, whatever the first ones achieved.
    const bool measurements = moveFolder(devicePath(m_internalMeasurements),
                                         devicePath(m_usbMeasurements), Measurement::familySuffixes());
    const bool templates = moveFolder(devicePath(m_internalTemplates), devicePath(m_usbTemplates));
    const bool media = moveFolder(devicePath(m_internalMedia), devicePath(m_usbMedia));
    if (!(measurements && templates && media)) {
        emit finished(false);
        return;
    }
    // The stick may be pulled once the message shows: what was moved must be on it.
    platform::SystemCommandRunner::instance().run(QStringLiteral("/bin/sync"),
                                                  {QStringLiteral("/media")}, 30000);
    emit finished(true);
}

} // namespace managers
