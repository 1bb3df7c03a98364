#pragma once

#include "Util/Common/Singleton.h"

#include <QObject>
#include <QString>

namespace managers {

class InternalStorageFileManger;
class UsbFileManager;

// What the PC sees of the stored files: the XML listing of one storage (the stick while its
// lists are exposed, else internal memory) and the hand-over of the PC's deletions.
class LumitabFileManager : public QObject, public util::Singleton<LumitabFileManager>
{
    Q_OBJECT

public:
    LumitabFileManager();

    // Built fresh on each call from the storage managers' lists, on their thread.
    QString getFileListXml();
    // Whether the listing can carry the name and a download or a delete can name it back: no
    // control character (tab, line feed and carriage return included), no "/", "\" or ":",
    // no U+FFFE or U+FFFF and no half of a surrogate pair (XML 1.0 takes none of these two). A
    // file of any other name is left out of it (a PC's parser would refuse the whole listing,
    // or its requests would not reach the file) and the PC cannot upload one.
    static bool isListableName(const QString &name);
    // Queues the deletion on the addressed storage manager (0 internal, 1 and 2 the stick);
    // true when handed over, false for any other storage.
    bool requestDeleteFile(int storage, int type, QString name, QString path);

private:
    QString buildFileListXml();

    InternalStorageFileManger &m_internal;
    UsbFileManager &m_usb;
};

} // namespace managers
