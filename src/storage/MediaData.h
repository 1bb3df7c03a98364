#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

namespace managers {

// One image of a "/Media" folder (a screenshot or a picture from the PC).
//
// GUI thread, except the getters, which the PC link also calls from its own thread: name and
// path change on rename and are read under the entry's mutex.
class MediaData : public QObject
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
    QString getMediaDataPath() const;
    QString getMediaDataName() const;
    QString getMediaDataSize() const { return m_sizeText; }
    QString getMediaDataDate() const { return m_date; }
    QString getMediaDataFileTypeQString() const { return m_fileTypeText; }
    qulonglong getMediaDataSizeBytes() const { return qulonglong(qMax<qint64>(m_size, 0)); }
    int getMediDataFileType() const { return m_fileType; }
    bool getMediaDataSelected() const { return m_selected; }
    void setMediaDataSelected(bool selected);

    // Renames the file within its folder, keeping its suffix; false (and nothing changed) when
    // the name is not a plain file name, is taken, or the rename fails.
    bool renameMediaData(QString newName);
    // Removes the file; true when it existed and is gone.
    bool handleDeleteMediaData();

public:
    // The file name with its suffix ("shot.a.png").
    QString fileName() const;

private:
    void readFileInfo(const QString &path);

    mutable QMutex m_mutex; // path and name
    QString m_path;
    QString m_name;
    QString m_sizeText;
    qint64 m_size = -1;
    QString m_date;
    int m_fileType = MediaFileType;
    QString m_fileTypeText;
    bool m_selected = false;
};

} // namespace managers
