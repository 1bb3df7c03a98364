#include "storage/MediaDataFileManager.h"

#include "storage/ImageProviderKpxAbsolutePath.h"

#include <QMutexLocker>

namespace managers {

MediaDataFileManager::MediaDataFileManager(int storageType, QObject *parent)
    : StoredFileManager(storageType, QStringLiteral("/Media"), parent)
{
}

QString MediaDataFileManager::numberOfMediaDataQString() const
{
    QMutexLocker lock(&m_textMutex);
    return m_numberText;
}

void MediaDataFileManager::populateMediaData()
{
    populate({QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
             [this](const QString &path) { return new MediaData(path, this); });
}

void MediaDataFileManager::createAndAddNewMediaData(QString path)
{
    appendEntry(new MediaData(path, this));
}

MediaData *MediaDataFileManager::getMediaData(int mediaDataIndex) const
{
    return static_cast<MediaData *>(entryAt(mediaDataIndex));
}

void MediaDataFileManager::renameMediaDataAtIndex(int index, QString name)
{
    if (MediaData *entry = getMediaData(index))
        entry->renameMediaData(name);
    emit postDataChanged(index);
}

bool MediaDataFileManager::removeMediaDataAtIndex(int index)
{
    const bool removed = removeEntry(index);
    if (count() == 0)
        setAllMediaDataSelected(false);
    return removed;
}

void MediaDataFileManager::handleDeleteMediaData()
{
    for (int i = count() - 1; i >= 0; --i) {
        MediaData *entry = getMediaData(i);
        if (entry && entry->getMediaDataSelected() && entry->handleDeleteMediaData())
            removeMediaDataAtIndex(i);
    }
    // What stays selected (a file that could not be removed) is what the screen may offer.
    recount();
}

bool MediaDataFileManager::deleteMediaDataAtIndex(int index)
{
    MediaData *entry = getMediaData(index);
    if (!entry || !entry->handleDeleteMediaData())
        return false;
    removeMediaDataAtIndex(index);
    recount();
    return true;
}

QString MediaDataFileManager::mediaDataPathAtIndex(int index) const
{
    const MediaData *entry = getMediaData(index);
    return entry ? entry->getMediaDataPath() : QString();
}

void MediaDataFileManager::setSelectAllMediaData(bool isSelected)
{
    emit beginResetModel();
    for (MediaData *entry : mediaData())
        entry->setMediaDataSelected(isSelected);
    recount();
    emit endResetModel();
}

void MediaDataFileManager::recount()
{
    int selected = 0;
    const QVector<MediaData *> all = mediaData();
    for (const MediaData *entry : all)
        selected += entry->getMediaDataSelected() ? 1 : 0;
    m_numberSelected = selected;
    setAllMediaDataSelected(selected == all.size());
    emit numberOfMediaDataSelectedChanged();
}

void MediaDataFileManager::setNumberOfMediaDataSelected(int number)
{
    Q_UNUSED(number)
    recount();
}

void MediaDataFileManager::setAllMediaDataSelected(bool status)
{
    m_allSelected = status;
    emit allMediaDataSelectedChanged();
}

void MediaDataFileManager::setNumberOfMediaData(int newNumberOfMediaData)
{
    setCount(newNumberOfMediaData);
}

void MediaDataFileManager::publishCount(int count)
{
    {
        QMutexLocker lock(&m_textMutex);
        m_numberText = QString::number(count);
    }
    emit numberOfMediaDataQStringChanged();
    emit numberOfMediaDataChanged();
}

void MediaDataFileManager::setMediaFileManagerRenameEnable(bool enable)
{
    if (enable) {
        m_renameIndex = m_list.indexWhere([](const StoredFile *e) {
            return static_cast<const MediaData *>(e)->getMediaDataSelected();
        });
        if (m_renameIndex < 0) {
            m_renameIndex = count();
        } else {
            m_selectedFileName = getMediaData(m_renameIndex)->getMediaDataName();
            emit mediaFileManagerSelectedFileNameChanged();
        }
    }
    m_renameEnabled = enable;
    emit mediaFileManagerRenameEnableChanged();
}

void MediaDataFileManager::setMediaFileManagerSelectedFileName(const QString &name)
{
    if (m_renameIndex >= 0 && m_renameIndex < count())
        renameMediaDataAtIndex(m_renameIndex, name);
}

void MediaDataFileManager::setPathForImageLoaderAtIndex(int index)
{
    if (const MediaData *entry = getMediaData(index))
        ImageProviderKpxAbsolutePath::getInstance()->setAbsolutePath(entry->getMediaDataPath());
}

void MediaDataFileManager::clearList()
{
    clearEntries();
    recount();
}

int MediaDataFileManager::indexOfMediaData(const QString &name) const
{
    return indexOfName(name);
}

int MediaDataFileManager::indexOfMediaFile(const QString &fileName) const
{
    return m_list.indexWhere([&fileName](const StoredFile *e) {
        return static_cast<const MediaData *>(e)->fileName() == fileName;
    });
}

} // namespace managers
