#include "storage/StoredFile.h"

#include "storage/StoredFileList.h"
#include "Util/Common/FileUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace managers {

StoredFile::StoredFile(const QString &path, QObject *parent)
    : QObject(parent)
{
    const QFileInfo info(path);
    m_path = path;
    m_name = info.completeBaseName();
    m_size = info.exists() ? info.size() : 0;
    m_sizeText = storedfiles::sizeText(m_size);
    m_date = storedfiles::creationDate(info);
    m_suffix = info.suffix();
}

QString StoredFile::path() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

QString StoredFile::name() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}

QString StoredFile::fileName() const
{
    const QString full = path();
    return full.mid(full.lastIndexOf(QLatin1Char('/')) + 1);
}

QString StoredFile::folder() const
{
    return QFileInfo(path()).absolutePath();
}

void StoredFile::setPathAndName(const QString &path, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_path = path;
    m_name = name;
}

bool StoredFile::claimRename(const QString &oldPath, const QString &newPath, NameClaims::Claim &oldClaim,
                             NameClaims::Claim &newClaim)
{
    // One name to the folder (its own, or in other letter case on FAT): FAT keeps the old
    // spelling on a direct rename, so the rename would not take.
    const bool oneName = NameClaims::keyOf(oldPath) == NameClaims::keyOf(newPath);
    if (!oneName)
        oldClaim = NameClaims::claim(NameClaims::Writer::Rename, oldPath);
    if (!oneName && oldClaim)
        newClaim = NameClaims::claim(NameClaims::Writer::Rename, newPath);
    m_refusedForName = oneName || !oldClaim || !newClaim;
    return !m_refusedForName;
}

bool StoredFile::claimDelete(NameClaims::Claim &claim)
{
    claim = NameClaims::claim(NameClaims::Writer::Delete, path());
    m_refusedForName = !claim;
    return claim.held();
}

bool StoredFile::removeOwnFile()
{
    NameClaims::Claim claim;
    return claimDelete(claim) && removeExisting(path());
}

bool StoredFile::renameWithin(const QString &newName, const QString &suffix)
{
    clearNameRefusal();
    if (!storedfiles::isStorableName(newName))
        return false;
    const QString ending = suffix.isEmpty() ? m_suffix : suffix;
    const QString newFileName = newName + (ending.isEmpty() ? QString() : QLatin1Char('.') + ending);
    const QString newPath = folder() + QLatin1Char('/') + newFileName;
    // Both names stay this rename's until it is done: no upload, save or move writes either.
    NameClaims::Claim oldClaim;
    NameClaims::Claim newClaim;
    if (!claimRename(path(), newPath, oldClaim, newClaim))
        return false;
    // One rename(2), never over a file nor by a copy: the file is under one of the two names
    // at any step, and the synced folder keeps it so. The check keeps a folder of that name
    // too, and a name taken in other letter case (one file on the stick).
    if (QFileInfo::exists(newPath) || storedfiles::nameTakenInFolder(folder(), newFileName, QFileInfo(path()).fileName())) {
        refuseForName();
        return false;
    }
    if (!util::FileUtils::renameNoReplaceDurably(QFile::encodeName(path()).toStdString(),
                                                 QFile::encodeName(newPath).toStdString()))
        return false;
    setPathAndName(newPath, newName);
    return true;
}

bool StoredFile::removeExisting(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    QFile::remove(path);
    return !QFileInfo::exists(path);
}

} // namespace managers
