#pragma once

#include "storage/StoredFile.h"

namespace managers {

// One image of a "/Media" folder (a screenshot or a picture from the PC). Threads: see
// StoredFile.
class MediaData : public StoredFile
{
    Q_OBJECT
    Q_PROPERTY(bool mediaDataSelected READ getMediaDataSelected WRITE setMediaDataSelected NOTIFY mediaDataSelectedChanged)

public:
    enum MediaDataFileType { MediaFileType = 3 };
    Q_ENUM(MediaDataFileType)

    MediaData(QString path, QObject *parent = nullptr);

signals:
    void mediaDataSelectedChanged();
    void mediaDataSelectedToDeleteChanged();
    void mediaDataSelectedToRenameChanged();

public slots:
    QString getMediaDataPath() const { return path(); }
    QString getMediaDataName() const { return name(); }
    QString getMediaDataSize() const { return sizeText(); }
    QString getMediaDataDate() const { return date(); }
    QString getMediaDataFileTypeQString() const { return suffix(); }
    qulonglong getMediaDataSizeBytes() const { return qulonglong(qMax<qint64>(size(), 0)); }
    int getMediDataFileType() const { return MediaFileType; }
    bool getMediaDataSelected() const { return m_selected; }
    void setMediaDataSelected(bool selected);

    // Renames the file within its folder, keeping its suffix; false (and nothing changed) when
    // the name is not a storable name, is taken (in any letter case), or the rename fails.
    bool renameMediaData(QString newName) { return renameWithin(newName); }
    // Removes the file; true when it existed and is gone.
    bool handleDeleteMediaData() { return removeOwnFile(); }

private:
    bool m_selected = false;
};

} // namespace managers
