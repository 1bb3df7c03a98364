#include "storage/MediaDataFileManager.h"

#include "storage/ImageProviderKpxAbsolutePath.h"

#include <QMutexLocker>

namespace managers {

MediaDataFileManager::MediaDataFileManager(int storageType, QObject *parent)
    : QObject(parent)
    , m_folder(storedfiles::storageFolder(storageType, QStringLiteral("/Media")))
{
}

QString MediaDataFileManager::numberOfMediaDataQString() const
{
    QMutexLocker lock(&m_textMutex);
    return m_numberText;
}

void MediaDataFileManager::append(const QString &path)
{
    auto *entry = new MediaData(path, this);
    emit preItemAppend();
    m_list.append(entry);
    // The count is the model's row count: it must include the row before the insertion ends.
    setNumberOfMediaData(m_list.count());
    emit postItemAppend();
}

void MediaDataFileManager::populateMediaData()
{
    const QStringList paths = storedfiles::listFolder(
        m_folder, {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")});
    for (const QString &path : paths)
        append(path);
}

void MediaDataFileManager::createAndAddNewMediaData(QString path)
{
    append(path);
}

MediaData *MediaDataFileManager::getMediaData(int mediaDataIndex) const
{
    return m_list.at(mediaDataIndex);
}

void MediaDataFileManager::renameMediaDataAtIndex(int index, QString name)
{
    if (MediaData *entry = m_list.at(index))
        entry->renameMediaData(name);
    emit postDataChanged(index);
}

bool MediaDataFileManager::removeMediaDataAtIndex(int index)
{
    emit beginResetModel();
    const bool removed = m_list.take(index);
    setNumberOfMediaData(m_list.count());
    if (m_list.count() == 0)
        setAllMediaDataSelected(false);
    emit endResetModel();
    return removed;
}

void MediaDataFileManager::handleDeleteMediaData()
{
    for (int i = m_list.count() - 1; i >= 0; --i) {
        MediaData *entry = m_list.at(i);
        if (entry && entry->getMediaDataSelected() && entry->handleDeleteMediaData())
            removeMediaDataAtIndex(i);
    }
    // What stays selected (a file that could not be removed) is what the screen may offer.
    recount();
}

bool MediaDataFileManager::deleteMediaDataAtIndex(int index)
{
    MediaData *entry = m_list.at(index);
    if (!entry || !entry->handleDeleteMediaData())
        return false;
    removeMediaDataAtIndex(index);
    recount();
    return true;
}

QString MediaDataFileManager::mediaDataPathAtIndex(int index) const
{
    const MediaData *entry = m_list.at(index);
    return entry ? entry->getMediaDataPath() : QString();
}

void MediaDataFileManager::setSelectAllMediaData(bool isSelected)
{
    emit beginResetModel();
    for (MediaData *entry : m_list.copy())
        entry->setMediaDataSelected(isSelected);
    recount();
    emit endResetModel();
}

void MediaDataFileManager::recount()
{
    int selected = 0;
    const QVector<MediaData *> entries = m_list.copy();
    for (const MediaData *entry : entries)
        selected += entry->getMediaDataSelected() ? 1 : 0;
    m_numberSelected = selected;
    setAllMediaDataSelected(selected == entries.size());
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
    m_number = newNumberOfMediaData;
    {
        QMutexLocker lock(&m_textMutex);
        m_numberText = QString::number(newNumberOfMediaData);
    }
    emit numberOfMediaDataQStringChanged();
    emit numberOfMediaDataChanged();
}

void MediaDataFileManager::setMediaFileManagerRenameEnable(bool enable)
{
    if (enable) {
        m_renameIndex = m_list.indexWhere([](const MediaData *e) { return e->getMediaDataSelected(); });
        if (m_renameIndex < 0) {
            m_renameIndex = m_list.count();
        } else {
            m_selectedFileName = m_list.at(m_renameIndex)->getMediaDataName();
            emit mediaFileManagerSelectedFileNameChanged();
        }
    }
    m_renameEnabled = enable;
    emit mediaFileManagerRenameEnableChanged();
}

void MediaDataFileManager::setMediaFileManagerSelectedFileName(const QString &name)
{
    if (m_renameIndex >= 0 && m_renameIndex < m_list.count())
        renameMediaDataAtIndex(m_renameIndex, name);
}

void MediaDataFileManager::setPathForImageLoaderAtIndex(int index)
{
    if (const MediaData *entry = m_list.at(index))
        ImageProviderKpxAbsolutePath::getInstance()->setAbsolutePath(entry->getMediaDataPath());
}

void MediaDataFileManager::clearList()
{
    // A screen may show this list: it must not read rows beyond the new count.
    emit beginResetModel();
    m_list.clear();
    setNumberOfMediaData(0);
    emit endResetModel();
    recount();
}

int MediaDataFileManager::indexOfMediaData(const QString &name) const
{
    return m_list.indexWhere([&name](const MediaData *e) { return e->getMediaDataName() == name; });
}

int MediaDataFileManager::indexOfMediaFile(const QString &fileName) const
{
    return m_list.indexWhere([&fileName](const MediaData *e) { return e->fileName() == fileName; });
}

} // namespace managers
