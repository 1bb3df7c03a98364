#pragma once

#include "storage/StoredFile.h"
#include "storage/StoredFileList.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <atomic>
#include <functional>

namespace managers {

// The entries of one storage folder of one kind (measurements, templates or media): the list,
// its count and the model signals the list models follow. Base of the three file managers,
// which publish the count under their own names.
//
// GUI thread. The PC link reads list copies and the count from its own thread: the list holds
// its own mutex, the count is atomic, and entries live until the manager goes.
class StoredFileManager : public QObject
{
    Q_OBJECT
    // Why the last rename of the list screens did not take, for the screen to say: "" when it
    // did (or the name stayed the same), "taken" when a file of that name is in the folder or
    // another writer has the old or the new name, "failed" otherwise (the entry left the list,
    // the storage refused). Cleared when the rename mode starts.
    Q_PROPERTY(QString renameRefusal READ renameRefusal NOTIFY renameRefusalChanged)

public:
    // The pop-up's code when a delete of the screens leaves a file another writer has.
    static constexpr int DeleteRefusedCode = 12;
    StoredFileManager(int storageType, const QString &subFolder, QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    // How the storage's file system compares names: the stick is FAT, where names differing
    // only in letter case are one file; internal storage tells them apart.
    Qt::CaseSensitivity nameCase() const { return m_nameCase; }
    int count() const { return m_count.load(); }
    QString renameRefusal() const { return m_renameRefusal; }
    // Whether the last fill could not look at the folder (an I/O error, not an absent folder):
    // the list then holds what was added since, and the fill is tried again.
    bool fillPending() const { return m_fillPending; }
    // Whether a look the list must try again is scheduled (a fill, an entry's files).
    bool lookAgainScheduled() const { return m_lookAgain.isActive(); }
    // The pace of the first look again, each next one twice as long after up to 32 times it
    // (250 ms, for tests that run the tries out).
    static void setFirstLookAgainMs(int ms);

signals:
    void renameRefusalChanged();
    void beginResetModel();
    void endResetModel();
    void preItemAppend();
    void postItemAppend();
    void postDataChanged(int index);

protected:
    // Stores and announces the count under the subclass's property.
    virtual void publishCount(int count) = 0;

    // Appends one entry; the count includes the new row before the insertion ends, since the
    // models take their row count from it.
    void appendEntry(StoredFile *entry);
    // Lists a file written anew (a save, an upload): under the name the folder holds it by,
    // in place of the entries of the same file, which drop(index) takes out (one entry per
    // file, also where the writer spelt the name in other letter case).
    void addFile(const QString &path, const std::function<StoredFile *(const QString &)> &make,
                 const std::function<void(int)> &drop);
    // Appends an entry per file of the folder matching the filters, in name order ignoring case.
    // A folder that cannot be looked at lists nothing for now, never "no files": the fill is
    // tried again, on a timer (further apart each time, then every 8 s until it took) and at the
    // next fill or addFile; a fill tried again lists only what is not listed yet.
    void populate(const QStringList &nameFilters, const std::function<StoredFile *(const QString &)> &make);
    // An entry whose files could not be read (an I/O error, not what the bytes say) is looked
    // at again with the fill: lookAgainAt reads it anew. The subclass tells which entries are.
    virtual bool entryUnread(const StoredFile *) const { return false; }
    virtual void lookAgainAt(StoredFile *) {}
    // Looks again at the unread entries soon, with all the tries (one became unread).
    void lookAgainSoon() { scheduleLookAgain(true); }
    // Takes the entry out of the list (announced as a model reset); false beyond the list.
    bool removeEntry(int index);
    // Empties the list, announced as a model reset so that no view reads rows past the count,
    // and the selection with it.
    void clearEntries();
    void setCount(int count);
    // The first entry of that name (without suffix), compared as the storage compares names.
    int indexOfName(const QString &name) const;
    // The same for a file name with its suffix ("Bild.png").
    int indexOfFile(const QString &fileName) const;
    StoredFile *entryAt(int index) const { return m_list.at(index); }

    // The selection and the rename mode of the list screens. The subclass tells how an entry's
    // selected flag is read and set, and announces the changes under its own property names.
    enum class Change { SelectedCount, AllSelected, RenameMode, RenameName };
    virtual bool isEntrySelected(const StoredFile *) const { return false; }
    virtual void selectEntry(StoredFile *, bool) {}
    virtual void announce(Change) {}

    int selectedCount() const { return m_numberSelected; }
    bool allSelected() const { return m_allSelected; }
    void setAllSelected(bool on);
    // Counts the selected entries; all are selected when every entry is (an empty list too).
    void recountSelection();
    // Selects or clears every entry, as one model reset.
    void selectAll(bool on);
    // Selects or clears one entry of the list and recounts, as a touch on its box does; nothing
    // for an entry no longer listed.
    void setSelected(StoredFile *entry, bool on);
    // Takes the entry out of the list and recounts the selection; an emptied list is no longer
    // "all selected".
    bool dropEntry(int index);
    // From the last entry to the first: every selected entry whose files deleteFiles removes
    // is dropped through drop(index); then the selection is recounted (what stays selected, a
    // file that could not be removed, is what the screens may offer).
    void deleteSelected(const std::function<bool(StoredFile *)> &deleteFiles,
                        const std::function<void(int)> &drop);

    bool renameMode() const { return m_renameEnabled; }
    QString renameName() const { return m_renameName; }
    // On: picks the first selected entry (none when none is) and publishes its name.
    void setRenameMode(bool on);
    // Renames the entry picked when the rename mode was last switched on through
    // rename(index, name), which tells whether it took; nothing when none was picked or it has
    // left the list, or the name is the entry's own. Sets renameRefusal.
    void renamePicked(const QString &name, const std::function<bool(int, const QString &)> &rename);
    void setRenameRefusal(const QString &refusal);
    // Renames the entry at index through rename (true when it took) and announces its row;
    // false beyond the list.
    bool renameEntryAt(int index, const std::function<bool(StoredFile *)> &rename);

    template <class T>
    QVector<T *> entries() const
    {
        QVector<T *> typed;
        for (StoredFile *entry : m_list.copy())
            typed.append(static_cast<T *>(entry));
        return typed;
    }

    StoredFileList<StoredFile> m_list;

private:
    // Appends the folder's files to the list (with unlistedOnly those it does not list yet: a
    // fill tried again after additions); false when it could not look.
    bool fill(bool unlistedOnly);
    // Looks again at the folder (a pending fill) and the unread entries, announcing the rows it
    // changed; schedules the next try while any of it stays unknown.
    void lookAgain();
    // Starts the timer unless it runs; fresh starts it again at its first pace.
    void scheduleLookAgain(bool fresh);
    bool anyEntryUnread() const;

    std::atomic<int> m_count{0};
    QString m_folder;
    Qt::CaseSensitivity m_nameCase;
    int m_numberSelected = 0;
    bool m_allSelected = false;
    bool m_renameEnabled = false;
    QString m_renameName;
    QString m_renameRefusal;
    // The entry picked for renaming, found again by identity: rows may come and go (a PC
    // deletion) while the user types. Only compared, never followed.
    const StoredFile *m_renameEntry = nullptr;
    // The last fill's filters and entry maker, for its tries again.
    QStringList m_fillFilters;
    std::function<StoredFile *(const QString &)> m_make;
    bool m_fillPending = false;
    QTimer m_lookAgain;
    int m_looksLeft = 0;
};

} // namespace managers
