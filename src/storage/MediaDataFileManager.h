#pragma once

#include "storage/MediaData.h"
#include "storage/StoredFileManager.h"

#include <QMutex>
#include <QString>

namespace managers {

// The images of one storage's "/Media" folder: the list the "Screenshots" screens show, their
// selection, deletion and rename, and the path handed to the image display.
//
// Threads: see StoredFileManager.
class MediaDataFileManager : public StoredFileManager
{
    Q_OBJECT
    Q_PROPERTY(int numberOfMediaData READ numberOfMediaData WRITE setNumberOfMediaData NOTIFY numberOfMediaDataChanged)
    Q_PROPERTY(QString numberOfMediaDataQString READ numberOfMediaDataQString NOTIFY numberOfMediaDataQStringChanged)
    Q_PROPERTY(int numberOfMediaDataSelected READ numberOfMediaDataSelected WRITE setNumberOfMediaDataSelected NOTIFY numberOfMediaDataSelectedChanged)
    Q_PROPERTY(bool allMediaDataSelected READ allMediaDataSelected WRITE setAllMediaDataSelected NOTIFY allMediaDataSelectedChanged)
    Q_PROPERTY(bool mediaFileManagerRenameEnable READ mediaFileManagerRenameEnable WRITE setMediaFileManagerRenameEnable NOTIFY mediaFileManagerRenameEnableChanged)
    Q_PROPERTY(QString mediaFileManagerSelectedFileName READ mediaFileManagerSelectedFileName WRITE setMediaFileManagerSelectedFileName NOTIFY mediaFileManagerSelectedFileNameChanged)

public:
    MediaDataFileManager(int storageType, QObject *parent = nullptr);
    // The name patterns of the files the list shows (letter case ignored).
    static QStringList listedNames()
    {
        return {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")};
    }

    QString numberOfMediaDataQString() const;
    bool mediaFileManagerRenameEnable() const { return renameMode(); }
    void setMediaFileManagerRenameEnable(bool enable) { setRenameMode(enable); }
    QString mediaFileManagerSelectedFileName() const { return renameName(); }
    // Renames the entry picked when rename was enabled; the stored name stays.
    void setMediaFileManagerSelectedFileName(const QString &name);

    // A copy of the list (any thread).
    QVector<MediaData *> mediaData() const { return entries<MediaData>(); }
    // The first entry of that name (without suffix), -1 when none. Letter case counts only
    // where the storage tells it apart (see nameCase).
    int indexOfMediaData(const QString &name) const;
    // The first entry of that file name with its suffix ("Bild.png"), -1 when none; letter
    // case as above.
    int indexOfMediaFile(const QString &fileName) const;
    // Deletes one entry's file and, when it is gone, the entry; false otherwise.
    bool deleteMediaDataAtIndex(int index);
    // The path of the entry at index, "" beyond the list.
    QString mediaDataPathAtIndex(int index) const;

signals:
    void preItemRemoved(int index);
    void postItemRemoved();
    void preModelReset();
    void postModelReset();
    void numberOfMediaDataChanged();
    void numberOfMediaDataQStringChanged();
    void numberOfMediaDataSelectedChanged();
    void allMediaDataSelectedChanged();
    void mediaFileManagerRenameEnableChanged();
    void mediaFileManagerSelectedFileNameChanged();

public slots:
    void populateMediaData();
    // Lists an image written anew, in place of an entry of the same file.
    void createAndAddNewMediaData(QString path);
    managers::MediaData *getMediaData(int mediaDataIndex) const;
    bool renameMediaDataAtIndex(int index, QString name);
    bool removeMediaDataAtIndex(int index);
    void handleDeleteMediaData();
    void setSelectAllMediaData(bool isSelected) { selectAll(isSelected); }
    void setNumberOfMediaDataSelected(int number = 0);
    int numberOfMediaDataSelected() const { return selectedCount(); }
    bool allMediaDataSelected() const { return allSelected(); }
    void setAllMediaDataSelected(bool status) { setAllSelected(status); }
    int numberOfMediaData() const { return count(); }
    void setNumberOfMediaData(int newNumberOfMediaData);
    void setPathForImageLoaderAtIndex(int index);
    void clearList();

protected:
    void publishCount(int count) override;
    bool isEntrySelected(const StoredFile *entry) const override;
    void selectEntry(StoredFile *entry, bool on) override;
    void announce(Change change) override;

private:
    QString m_numberText = QStringLiteral("0");
    mutable QMutex m_textMutex; // m_numberText
};

} // namespace managers
