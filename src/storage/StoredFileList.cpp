#include "storage/StoredFileList.h"

#include "platform/DevicePath.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

namespace managers {
namespace storedfiles {

QString sizeText(qint64 bytes)
{
    if (bytes <= 999999)
        return QString::number(bytes / 1000) + QStringLiteral(" KB ");
    if (bytes <= 999999999)
        return QString::number(bytes / 1000000) + QStringLiteral(" MB ");
    return QString::number(bytes / 1000000000) + QLatin1Char('.')
           + QString::number(((bytes / 1000000) % 1000) / 100) + QStringLiteral(" GB ");
}

QString creationDate(const QFileInfo &info)
{
    QDateTime made = info.birthTime();
    if (!made.isValid())
        made = info.metadataChangeTime();
    return made.toString(QStringLiteral("dd.MM.yyyy"));
}

QStringList listFolder(const QString &folder, const QStringList &nameFilters)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Name filters ignore case unless asked otherwise: "Bild.PNG" is listed with "*.png".
    QStringList names = dir.entryList(nameFilters, QDir::Files | QDir::NoDotAndDotDot,
                                      QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : qAsConst(names))
        paths << dir.absoluteFilePath(name);
    return paths;
}

bool isPlainFileName(const QString &name)
{
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

bool isStorableName(const QString &name)
{
    if (!isPlainFileName(name))
        return false;
    static const QString forbidden = QStringLiteral("/\\>|:&<\"*?");
    return std::none_of(name.begin(), name.end(), [](const QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c);
    });
}

namespace {
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::NoSort);
}
} // namespace

bool nameTakenInFolder(const QString &folder, const QString &fileName, const QString &own)
{
    const QStringList entries = folderEntries(folder);
    return std::any_of(entries.begin(), entries.end(), [&](const QString &entry) {
        return entry != own && entry.compare(fileName, Qt::CaseInsensitive) == 0;
    });
}

QString folderSpelling(const QString &path)
{
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    const QStringList entries = folderEntries(info.absolutePath());
    if (entries.contains(fileName))
        return path;
    for (const QString &entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return info.absolutePath() + QLatin1Char('/') + entry;
    }
    return path;
}

QString storageRoot(int storageType)
{
    switch (storageType) {
    case 0: return QStringLiteral("/mnt/mntuser/data");
    case 1: return QStringLiteral("/media/usb0p0");
    default: return QString();
    }
}

QString storageFolder(int storageType, const QString &sub)
{
    const QString root = storageRoot(storageType);
    if (root.isEmpty())
        return QStringLiteral("InvalidValue");
    return platform::devicePath(root + sub);
}

} // namespace storedfiles
} // namespace managers
