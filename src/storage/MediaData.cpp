#include "storage/MediaData.h"

#include "storage/StoredFileList.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace managers {

MediaData::MediaData(QString path, QObject *parent)
    : QObject(parent)
{
    readFileInfo(path);
}

void MediaData::readFileInfo(const QString &path)
{
    const QFileInfo info(path);
    m_path = path;
    m_name = info.completeBaseName();
    m_size = info.exists() ? info.size() : 0;
    m_sizeText = storedfiles::sizeText(m_size);
    m_date = storedfiles::creationDate(info);
    m_fileType = MediaFileType;
    m_fileTypeText = info.suffix();
}

QString MediaData::getMediaDataPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

QString MediaData::getMediaDataName() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}

QString MediaData::fileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileTypeText.isEmpty() ? m_name : m_name + QLatin1Char('.') + m_fileTypeText;
}

void MediaData::setMediaDataSelected(bool selected)
{
    m_selected = selected;
    emit mediaDataSelectedChanged();
}

bool MediaData::renameMediaData(QString newName)
{
    if (!storedfiles::isPlainFileName(newName))
        return false;
    const QString oldPath = getMediaDataPath();
    const QString folder = QFileInfo(oldPath).absolutePath();
    const QString suffix = m_fileTypeText.isEmpty() ? QString() : QLatin1Char('.') + m_fileTypeText;
    const QString newPath = folder + QLatin1Char('/') + newName + suffix;
    // Absolute paths only: the process's working directory is nobody's to change. QFile::rename
    // never replaces an existing file.
    if (QFileInfo::exists(newPath) || !QFile::rename(oldPath, newPath))
        return false;
    QMutexLocker lock(&m_mutex);
    m_name = newName;
    m_path = newPath;
    return true;
}

bool MediaData::handleDeleteMediaData()
{
    const QString path = getMediaDataPath();
    if (!QFileInfo::exists(path))
        return false;
    QFile::remove(path);
    return !QFileInfo::exists(path);
}

} // namespace managers
