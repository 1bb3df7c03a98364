#pragma once

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace managers {

// Helpers shared by the lists of stored files (measurements, templates, media).
namespace storedfiles {

// Size for display in decimal units, truncated, always ending in a blank: "0 KB ", "12 MB ",
// "1.9 GB ".
QString sizeText(qint64 bytes);

// The date the file was made ("dd.MM.yyyy"); the change time where the file system keeps no
// birth time.
QString creationDate(const QFileInfo &info);

// The absolute paths of the folder's plain files whose names match one of the filters (ignoring
// case), sorted by name ignoring case; empty when the folder does not exist or is a link. Links
// among the files are left out: on a stick they may lead anywhere.
QStringList listFolder(const QString &folder, const QStringList &nameFilters);
// The same, but a look that failed (an I/O error at the folder's stat, its opening, its
// reading or a listed file's stat) is no answer: nullopt. Only a folder that is not there (or
// is no folder) is empty. The calls go through util::FileCalls.
std::optional<QStringList> lookAtFolder(const QString &folder, const QStringList &nameFilters);

// A folder of the storage's own at path: not a link to one (a stick's link may lead into
// internal storage or the system). The folders above it may be links (a mount point is one).
bool isOwnFolder(const QString &path);

// A name the user or the PC gives a stored file: it must stay a plain name inside its folder.
bool isPlainFileName(const QString &name);
// Whether the PC's file listing (XML 1.0) can carry the name's characters: no U+FFFE or U+FFFF
// and no half of a surrogate pair (any character beyond U+FFFF is a whole pair).
bool isXmlText(const QString &name);
// A name the lists' renames take: a plain name that a FAT stick can hold too, so none of
// / \ > | : & < " * ? and no control character (the rename fields' own rule).
bool isStorableName(const QString &name);
// Whether the folder holds an entry named fileName in any letter case, the entry named own
// (exactly) aside: names differing only in case are one file on a FAT stick, where internal
// files go with the next plug.
bool nameTakenInFolder(const QString &folder, const QString &fileName, const QString &own = QString());
// The path as the folder spells it: the entry of that name in any letter case when the folder
// holds no entry of exactly that name (a FAT stick keeps one file for both), else path itself.
QString folderSpelling(const QString &path);

// The storage root of a storage type: 0 internal, 1 the stick, "" for any other.
QString storageRoot(int storageType);
// The folder of a storage type under its root as the instrument names it ("/mnt/mntuser/data"
// + sub), "InvalidValue" for an unknown type; mapped into the device root.
QString storageFolder(int storageType, const QString &sub);

} // namespace storedfiles

// The entries of one stored-file list. The PC link reads copies and counts from its own thread
// while the GUI thread changes the list, so every access holds the list's mutex. Entries are
// never destroyed here: they are Qt children of their file manager and outlive the list.
template <class T>
class StoredFileList
{
public:
    int count() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries.size();
    }
    // A copy with storage of its own: shared storage would be written in place by the next
    // change once the reader has let go of it, and Qt checks that sharing count without ordering
    // the reader's last reads before the write.
    QVector<T *> copy() const
    {
        QMutexLocker lock(&m_mutex);
        return QVector<T *>(m_entries.cbegin(), m_entries.cend());
    }
    T *at(int index) const
    {
        QMutexLocker lock(&m_mutex);
        return index >= 0 && index < m_entries.size() ? m_entries.at(index) : nullptr;
    }
    void append(T *entry)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.append(entry);
    }
    bool take(int index)
    {
        QMutexLocker lock(&m_mutex);
        if (index < 0 || index >= m_entries.size())
            return false;
        m_entries.remove(index);
        return true;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }
    // Calls visit(entry) for every entry, holding the lock: an entry taken out meanwhile is
    // never visited.
    template <class Visit>
    void forEach(Visit visit) const
    {
        QMutexLocker lock(&m_mutex);
        for (const T *entry : m_entries)
            visit(entry);
    }
    // The first entry for which matches(entry) holds, -1 when none.
    template <class Pred>
    int indexWhere(Pred matches) const
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_entries.size(); ++i) {
            if (matches(m_entries.at(i)))
                return i;
        }
        return -1;
    }

private:
    mutable QMutex m_mutex;
    QVector<T *> m_entries;
};

} // namespace managers
