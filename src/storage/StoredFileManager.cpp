#include "storage/StoredFileManager.h"

namespace managers {

StoredFileManager::StoredFileManager(int storageType, const QString &subFolder, QObject *parent)
    : QObject(parent)
    , m_folder(storedfiles::storageFolder(storageType, subFolder))
{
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

void StoredFileManager::populate(const QStringList &nameFilters,
                                 const std::function<StoredFile *(const QString &)> &make)
{
    for (const QString &path : storedfiles::listFolder(m_folder, nameFilters))
        appendEntry(make(path));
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
}

int StoredFileManager::indexOfName(const QString &name) const
{
    return m_list.indexWhere([&name](const StoredFile *e) { return e->name() == name; });
}

} // namespace managers
