#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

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
    // The folder the file lies in.
    QString folder() const;

protected:
    // Renames the file within its folder to newName followed by ".<suffix>" (the entry's own
    // suffix when suffix is empty): false, with nothing changed, when newName is not a storable
    // name or the new name is taken, also in other letter case. The process's working directory
    // is never used.
    bool renameWithin(const QString &newName, const QString &suffix = QString());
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
};

} // namespace managers
