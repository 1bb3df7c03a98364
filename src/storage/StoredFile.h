#pragma once

#include "storage/NameClaims.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

namespace managers {

// One stored file as the file lists show it: its path and name (without its last suffix), its
// size and the date it was made. Base of the measurement, template and media entries.
//
// Path and name change on rename and are read under the entry's mutex: the PC link reads the
// entries of its list copies from its own thread. The rest is fixed at construction.
class StoredFile : public QObject
{
    Q_OBJECT

public:
    explicit StoredFile(const QString &path, QObject *parent = nullptr);

    QString path() const;
    QString name() const;
    QString sizeText() const { return m_sizeText; }
    qint64 size() const { return m_size; }
    QString date() const { return m_date; }
    // The last suffix as written ("PNG"), "" when the name has none.
    QString suffix() const { return m_suffix; }
    // The file name with its suffix as written ("shot.a.PNG"): the last element of its path.
    QString fileName() const;
    // The folder the file lies in.
    QString folder() const;
    // Whether the last rename or delete of the entry was refused for its name: another writer
    // (a save, the PC, the move) has the old or the new name now, a file has the new name (seen
    // before the rename began), or the new name is the old one on a folder that keeps one file
    // for names differing only in letter case.
    bool refusedForName() const { return m_refusedForName; }

protected:
    // Renames the file within its folder to newName followed by ".<suffix>" (the entry's own
    // suffix when suffix is empty): false, with nothing changed, when newName is not a storable
    // name or the new name is taken, also in other letter case. The process's working directory
    // is never used.
    bool renameWithin(const QString &newName, const QString &suffix = QString());
    // Holds the old and the new name of a rename (host paths of the file, or of a recording's
    // data file) for as long as the claims live; false, with refusedForName set, when another
    // writer has one of them or both are one name.
    bool claimRename(const QString &oldPath, const QString &newPath, NameClaims::Claim &oldClaim,
                     NameClaims::Claim &newClaim);
    // Holds the entry's name for a delete; false, with refusedForName set, when another writer
    // has it.
    bool claimDelete(NameClaims::Claim &claim);
    void clearNameRefusal() { m_refusedForName = false; }
    void refuseForName() { m_refusedForName = true; }
    // Removes the entry's file while holding its name; true when it existed and is gone.
    bool removeOwnFile();
    // Takes a new name after the entry's files were renamed by the caller.
    void setPathAndName(const QString &path, const QString &name);
    // Removes the file if it exists; true when it existed and is gone.
    static bool removeExisting(const QString &path);

private:
    mutable QMutex m_mutex; // m_path, m_name
    QString m_path;
    QString m_name;
    QString m_sizeText;
    qint64 m_size = -1;
    QString m_date;
    QString m_suffix;
    std::atomic<bool> m_refusedForName{false};
};

} // namespace managers
