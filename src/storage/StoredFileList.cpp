/*
 * Reads storage folders into sorted path lists and holds the rules for the names in them.
 * lookAtFolder() checks the folder, opens it, filters its entries and sorts them, keeping "nothing
 * there" (an empty list) apart from "could not look" (nullopt); listFolder() folds the two
 * together. isStorableName() narrows what isPlainFileName() accepts, and the two lookups that
 * ignore letter case share one raw folder listing.
 */
#include "storage/StoredFileList.h"

#include "platform/DevicePath.h"
#include "Util/Common/FileCalls.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace managers {
namespace storedfiles {

QString sizeText(qint64 bytes)
{
    if (bytes <= 999999)
        return QString::number(bytes / 1000) + QStringLiteral(" KB ");
    if (bytes <= 999999999)
        return QString::number(bytes / 1000000) + QStringLiteral(" MB ");
    // The tenth is cut, not rounded: 2057000000 bytes are 2057 MB, 2057 % 1000 = 57 and 57 / 100 =
    // 0, giving "2.0 GB ".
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
    return lookAtFolder(folder, nameFilters).value_or(QStringList());
}

namespace {
// The answers that say a name is not there, rather than that it could not be looked at.
bool isAbsence(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// The names of the folder's regular files (never through a link) that match the filters, hidden
// ones aside; nullopt when a call failed.
std::optional<QStringList> matchingFiles(DIR *dir, const QStringList &nameFilters)
{
    QStringList names;
    for (;;) {
        // readdir() returns null both at the end and on failure and sets errno only on failure. It
        // must be cleared before each call, or a value left by an earlier one would turn a normal
        // end into nullopt.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            return errno == 0 ? std::optional<QStringList>(names) : std::nullopt;
        const QString name = QFile::decodeName(entry->d_name);
        // Hidden names are the step files' and temporaries', never a listed file's.
        if (name.startsWith(QLatin1Char('.')) || !QDir::match(nameFilters, name))
            continue;
        // A name whose bytes the text cannot spell again (not UTF-8, from a stranger's stick)
        // would lead every opening, renaming or deleting to another file, or none.
        if (QFile::encodeName(name) != QByteArray(entry->d_name))
            continue;
        struct stat st {};
        if (util::FileCalls::stat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (isAbsence(errno))
                continue; // gone meanwhile
            return std::nullopt;
        }
        if (S_ISREG(st.st_mode))
            names << name;
    }
}
} // namespace

std::optional<QStringList> lookAtFolder(const QString &folder, const QStringList &nameFilters)
{
    const std::string path = QFile::encodeName(folder).toStdString();
    struct stat st {};
    // The folder itself is no link (the stick's mount point above it may be one): a stick's link
    // would list, and let the user delete, files anywhere.
    if (util::FileCalls::stat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return isAbsence(errno) ? std::optional<QStringList>(QStringList()) : std::nullopt;
    if (!S_ISDIR(st.st_mode))
        return QStringList();
    // The path may have changed since the stat above, so the flags ask again: a link put there
    // meanwhile fails with ELOOP or ENOTDIR and counts as an empty folder, just as it would have
    // at the stat.
    const int fd = util::FileCalls::open(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return isAbsence(errno) || errno == ELOOP || errno == ENOTDIR ? std::optional<QStringList>(QStringList())
                                                                      : std::nullopt;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        // fdopendir() takes over the descriptor only when it succeeds; after that closedir()
        // closes it.
        util::FileCalls::close(fd);
        return std::nullopt;
    }
    std::optional<QStringList> names = matchingFiles(dir, nameFilters);
    ::closedir(dir);
    if (!names)
        return std::nullopt;
    // Names that differ only in case fall back to the exact comparison, so "Scan.csv" comes before
    // "scan.csv" whatever order the folder was read in.
    std::sort(names->begin(), names->end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    const QDir dirOfNames(folder);
    QStringList paths;
    paths.reserve(names->size());
    for (const QString &name : qAsConst(*names))
        paths << dirOfNames.absoluteFilePath(name);
    return paths;
}

bool isOwnFolder(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isPlainFileName(const QString &name)
{
    // "." and ".." would lead to the folder itself or its parent. Trimming serves this test only:
    // blanks around other text do not refuse a name.
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

bool isXmlText(const QString &name)
{
    for (int i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // A pair is checked and stepped over as one, so a low half met by the loop has no partner:
        // D83D DE00 passes, DE00 D83D fails at its first unit.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 == name.size() || !QChar::isLowSurrogate(name.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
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
    // Hidden entries, folders and special files are included, since each of them occupies its
    // name.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::NoSort);
}
} // namespace

bool nameTakenInFolder(const QString &folder, const QString &fileName, const QString &own)
{
    const QStringList entries = folderEntries(folder);
    return std::any_of(entries.begin(), entries.end(), [&](const QString &entry) {
        // With own "a.csv" and fileName "A.csv", a folder holding only "a.csv" answers false; one
        // that also holds "A.csv" answers true.
        return entry != own && entry.compare(fileName, Qt::CaseInsensitive) == 0;
    });
}

QString folderSpelling(const QString &path)
{
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    const QStringList entries = folderEntries(info.absolutePath());
    // The exact name has to win first: a folder that keeps "a.csv" and "A.csv" apart could
    // otherwise yield the wrong file.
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
    // Root and sub are joined without a separator, so sub has to bring its own leading slash.
    return platform::devicePath(root + sub);
}

} // namespace storedfiles
} // namespace managers
