/*
 * Keeps the image list of one storage by handing the work to StoredFileManager and supplying what
 * is particular to images: how an entry is made, selected, renamed and deleted, and which signal
 * tells QML. The base class reaches these parts through lambdas and overridden methods. The
 * count's text has its own mutex, so it can be read while another thread publishes a new count.
 */
#include "storage/MediaDataFileManager.h"

#include "storage/ImageProviderKpxAbsolutePath.h"

#include <QMutexLocker>

namespace managers {

MediaDataFileManager::MediaDataFileManager(int storageType, QObject *parent)
    : StoredFileManager(storageType, QStringLiteral("/Media"), parent)
{
    // QML receives entries from getMediaData.
    qRegisterMetaType<managers::MediaData *>("managers::MediaData*");
}

QString MediaDataFileManager::numberOfMediaDataQString() const
{
    QMutexLocker lock(&m_textMutex);
    return m_numberText;
}

void MediaDataFileManager::populateMediaData()
{
    populate(listedNames(), [this](const QString &path) { return new MediaData(path, this); });
}

void MediaDataFileManager::createAndAddNewMediaData(QString path)
{
    // The second callback lets addFile drop an entry already listed for the same file, so writing
    // an image again gives no second row.
    addFile(path, [this](const QString &stored) { return new MediaData(stored, this); },
            [this](int index) { removeMediaDataAtIndex(index); });
}

MediaData *MediaDataFileManager::getMediaData(int mediaDataIndex) const
{
    // The cast holds because populateMediaData and createAndAddNewMediaData make only MediaData
    // entries.
    return static_cast<MediaData *>(entryAt(mediaDataIndex));
}

bool MediaDataFileManager::renameMediaDataAtIndex(int index, QString name)
{
    MediaData *entry = getMediaData(index);
    const bool renamed = entry && entry->renameMediaData(name);
    // Sent after a refused rename too, so a view that shows the typed name reads the stored one
    // again.
    emit postDataChanged(index);
    return renamed;
}

bool MediaDataFileManager::removeMediaDataAtIndex(int index)
{
    return dropEntry(index);
}

void MediaDataFileManager::handleDeleteMediaData()
{
    deleteSelected([](StoredFile *entry) { return static_cast<MediaData *>(entry)->handleDeleteMediaData(); },
                   [this](int index) { removeMediaDataAtIndex(index); });
}

bool MediaDataFileManager::deleteMediaDataAtIndex(int index)
{
    MediaData *entry = getMediaData(index);
    // A file already missing counts as not deleted: the call returns false and the entry stays
    // listed.
    if (!entry || !entry->handleDeleteMediaData())
        return false;
    removeMediaDataAtIndex(index);
    return true;
}

QString MediaDataFileManager::mediaDataPathAtIndex(int index) const
{
    const MediaData *entry = getMediaData(index);
    return entry ? entry->getMediaDataPath() : QString();
}

void MediaDataFileManager::setNumberOfMediaDataSelected(int)
{
    // The number passed in is ignored; the entries' own flags decide the count.
    recountSelection();
}

void MediaDataFileManager::setNumberOfMediaData(int newNumberOfMediaData)
{
    setCount(newNumberOfMediaData);
}

void MediaDataFileManager::publishCount(int count)
{
    {
        // The lock ends before the signals: a directly connected slot that reads
        // numberOfMediaDataQString would otherwise wait for a mutex its own thread holds.
        QMutexLocker lock(&m_textMutex);
        m_numberText = QString::number(count);
    }
    emit numberOfMediaDataQStringChanged();
    emit numberOfMediaDataChanged();
}

void MediaDataFileManager::setMediaFileManagerSelectedFileName(const QString &name)
{
    renamePicked(name, [this](int index, const QString &newName) { return renameMediaDataAtIndex(index, newName); });
}

bool MediaDataFileManager::isEntrySelected(const StoredFile *entry) const
{
    return static_cast<const MediaData *>(entry)->getMediaDataSelected();
}

void MediaDataFileManager::selectEntry(StoredFile *entry, bool on)
{
    static_cast<MediaData *>(entry)->setMediaDataSelected(on);
}

void MediaDataFileManager::announce(Change change)
{
    switch (change) {
    case Change::SelectedCount: emit numberOfMediaDataSelectedChanged(); break;
    case Change::AllSelected: emit allMediaDataSelectedChanged(); break;
    case Change::RenameMode: emit mediaFileManagerRenameEnableChanged(); break;
    case Change::RenameName: emit mediaFileManagerSelectedFileNameChanged(); break;
    }
}

void MediaDataFileManager::setPathForImageLoaderAtIndex(int index)
{
    // An index without an entry leaves the image provider's earlier path in place.
    if (const MediaData *entry = getMediaData(index))
        ImageProviderKpxAbsolutePath::getInstance()->setAbsolutePath(entry->getMediaDataPath());
}

void MediaDataFileManager::clearList()
{
    clearEntries();
}

int MediaDataFileManager::indexOfMediaData(const QString &name) const
{
    return indexOfName(name);
}

int MediaDataFileManager::indexOfMediaFile(const QString &fileName) const
{
    return indexOfFile(fileName);
}

} // namespace managers
