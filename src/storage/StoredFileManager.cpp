#include "storage/StoredFileManager.h"

#include "app/PopUpManager.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace managers {

namespace {
// A look that failed is tried again, the first after the first pace (250 ms), each next one
// twice as long after, up to kLookAgainTries steps (8 s apart); from then on at that pace for
// as long as anything stays unknown, and at once at the next fill or addition.
constexpr int kLookAgainTries = 6;
int firstLookAgainMs = 250;
} // namespace

StoredFileManager::StoredFileManager(int storageType, const QString &subFolder, QObject *parent)
    : QObject(parent)
    , m_folder(storedfiles::storageFolder(storageType, subFolder))
    , m_nameCase(storageType == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive)
    , m_lookAgain(this)
{
    // Named for those who wait for its looks (the tests).
    m_lookAgain.setObjectName(QStringLiteral("lookAgain"));
    m_lookAgain.setSingleShot(true);
    connect(&m_lookAgain, &QTimer::timeout, this, [this] {
        m_looksLeft = std::max(m_looksLeft - 1, 1);
        lookAgain();
    });
}

void StoredFileManager::setFirstLookAgainMs(int ms)
{
    firstLookAgainMs = ms;
}

void StoredFileManager::setCount(int count)
{
    m_count = count;
    publishCount(count);
}

void StoredFileManager::appendEntry(StoredFile *entry)
{
    emit preItemAppend();
    m_list.append(entry);
    setCount(m_list.count());
    emit postItemAppend();
}

void StoredFileManager::addFile(const QString &path, const std::function<StoredFile *(const QString &)> &make,
                                const std::function<void(int)> &drop)
{
    const QString stored = m_nameCase == Qt::CaseInsensitive ? storedfiles::folderSpelling(path) : path;
    const QFileInfo file(stored);
    const QString folder = QDir::cleanPath(file.absolutePath());
    for (int i = count() - 1; i >= 0; --i) {
        const StoredFile *entry = entryAt(i);
        if (!entry)
            continue;
        const QFileInfo listed(entry->path());
        if (listed.fileName().compare(file.fileName(), m_nameCase) == 0
            && QDir::cleanPath(listed.absolutePath()) == folder)
            drop(i);
    }
    appendEntry(make(stored));
    // An addition is a refresh too: what could not be looked at before is tried again.
    if (m_fillPending)
        m_fillPending = !fill(true);
    if (m_fillPending || anyEntryUnread())
        scheduleLookAgain(true);
}

void StoredFileManager::populate(const QStringList &nameFilters,
                                 const std::function<StoredFile *(const QString &)> &make)
{
    m_fillFilters = nameFilters;
    m_make = make;
    m_fillPending = !fill(false);
    if (m_fillPending || anyEntryUnread())
        scheduleLookAgain(true);
}

bool StoredFileManager::fill(bool unlistedOnly)
{
    const std::optional<QStringList> paths = storedfiles::lookAtFolder(m_folder, m_fillFilters);
    if (!paths)
        return false;
    for (const QString &path : *paths) {
        const QString cleaned = QDir::cleanPath(path);
        if (!unlistedOnly || m_list.indexWhere([this, &cleaned](const StoredFile *e) {
                return QDir::cleanPath(e->path()).compare(cleaned, m_nameCase) == 0;
            }) < 0)
            appendEntry(m_make(path));
    }
    return true;
}

bool StoredFileManager::anyEntryUnread() const
{
    return m_list.indexWhere([this](const StoredFile *e) { return entryUnread(e); }) >= 0;
}

void StoredFileManager::lookAgain()
{
    if (m_fillPending)
        m_fillPending = !fill(true);
    // Entries leave the list only on this thread, and are deleted later: the copy stays valid.
    for (StoredFile *entry : m_list.copy()) {
        if (!entryUnread(entry))
            continue;
        lookAgainAt(entry);
        const int index = m_list.indexWhere([entry](const StoredFile *e) { return e == entry; });
        if (index >= 0)
            emit postDataChanged(index);
    }
    if (m_fillPending || anyEntryUnread())
        scheduleLookAgain(false);
}

void StoredFileManager::scheduleLookAgain(bool fresh)
{
    if (fresh) {
        m_looksLeft = kLookAgainTries;
        m_lookAgain.stop();
    }
    // The tries never run out: a storage may answer again at any time (a stick bad for a while),
    // and only a look sees it.
    if (m_lookAgain.isActive())
        return;
    m_lookAgain.start(firstLookAgainMs << (kLookAgainTries - std::max(m_looksLeft, 1)));
}

bool StoredFileManager::removeEntry(int index)
{
    emit beginResetModel();
    const bool removed = m_list.take(index);
    setCount(m_list.count());
    emit endResetModel();
    return removed;
}

void StoredFileManager::clearEntries()
{
    emit beginResetModel();
    m_list.clear();
    setCount(0);
    emit endResetModel();
    // The next fill starts anew (a stick that went lists nothing of its own any more).
    m_fillPending = false;
    m_lookAgain.stop();
    // Nothing is left to delete or rename: the options say so, and a rename under way ends (its
    // storage went, or its entry left).
    recountSelection();
    setAllSelected(false);
    m_renameEntry = nullptr;
    if (m_renameEnabled) {
        m_renameEnabled = false;
        announce(Change::RenameMode);
    }
}

int StoredFileManager::indexOfName(const QString &name) const
{
    return m_list.indexWhere([this, &name](const StoredFile *e) { return e->name().compare(name, m_nameCase) == 0; });
}

int StoredFileManager::indexOfFile(const QString &fileName) const
{
    return m_list.indexWhere([this, &fileName](const StoredFile *e) { return e->fileName().compare(fileName, m_nameCase) == 0; });
}

void StoredFileManager::setAllSelected(bool on)
{
    m_allSelected = on;
    announce(Change::AllSelected);
}

void StoredFileManager::recountSelection()
{
    int selected = 0;
    int total = 0;
    m_list.forEach([&](const StoredFile *entry) {
        ++total;
        selected += isEntrySelected(entry) ? 1 : 0;
    });
    m_numberSelected = selected;
    setAllSelected(selected == total);
    announce(Change::SelectedCount);
}

void StoredFileManager::selectAll(bool on)
{
    emit beginResetModel();
    for (StoredFile *entry : m_list.copy())
        selectEntry(entry, on);
    setAllSelected(on);
    recountSelection();
    emit endResetModel();
}

void StoredFileManager::setSelected(StoredFile *entry, bool on)
{
    const int index = m_list.indexWhere([entry](const StoredFile *e) { return e == entry; });
    if (index < 0)
        return;
    selectEntry(entry, on);
    emit postDataChanged(index);
    recountSelection();
}

bool StoredFileManager::dropEntry(int index)
{
    const bool removed = removeEntry(index);
    // A selected entry that left (moved to the stick, deleted by a PC) is no longer offered to
    // delete or rename.
    if (removed)
        recountSelection();
    if (count() == 0)
        setAllSelected(false);
    return removed;
}

void StoredFileManager::deleteSelected(const std::function<bool(StoredFile *)> &deleteFiles,
                                       const std::function<void(int)> &drop)
{
    bool refusedForName = false;
    for (int i = count() - 1; i >= 0; --i) {
        StoredFile *entry = entryAt(i);
        if (!entry || !isEntrySelected(entry))
            continue;
        if (deleteFiles(entry))
            drop(i);
        else
            refusedForName = refusedForName || entry->refusedForName();
    }
    // A file another writer has now (the PC writes it, the move takes it) stays listed.
    if (refusedForName) {
        if (auto *popUps = PopUpManager::existingInstance())
            popUps->handleAddNewPopUpMessage(tr("Die Datei wird gerade verwendet und wurde nicht gelöscht."),
                                             Warning, false, ModuleStorage, DeleteRefusedCode);
    }
    recountSelection();
    // An emptied list is no longer "all selected", as when its last entry is dropped.
    if (count() == 0)
        setAllSelected(false);
}

void StoredFileManager::setRenameMode(bool on)
{
    if (on) {
        setRenameRefusal(QString());
        const int index = m_list.indexWhere([this](const StoredFile *e) { return isEntrySelected(e); });
        m_renameEntry = entryAt(index);
        if (m_renameEntry) {
            m_renameName = m_renameEntry->name();
            announce(Change::RenameName);
        }
    }
    m_renameEnabled = on;
    announce(Change::RenameMode);
}

void StoredFileManager::renamePicked(const QString &name,
                                     const std::function<bool(int, const QString &)> &rename)
{
    const StoredFile *picked = m_renameEntry;
    const int index = picked ? m_list.indexWhere([picked](const StoredFile *e) { return e == picked; }) : -1;
    QString refusal;
    if (index < 0)
        refusal = QStringLiteral("failed");
    else if (name != picked->name() && !rename(index, name))
        refusal = picked->refusedForName() ? QStringLiteral("taken") : QStringLiteral("failed");
    setRenameRefusal(refusal);
}

bool StoredFileManager::renameEntryAt(int index, const std::function<bool(StoredFile *)> &rename)
{
    StoredFile *entry = entryAt(index);
    if (!entry)
        return false;
    const bool renamed = rename(entry);
    emit postDataChanged(index);
    return renamed;
}

void StoredFileManager::setRenameRefusal(const QString &refusal)
{
    if (refusal == m_renameRefusal)
        return;
    m_renameRefusal = refusal;
    emit renameRefusalChanged();
}

} // namespace managers
