/*
 * Turns the signals of a StoredFileManager into list-model notifications, so that views follow a
 * list the model does not own. attach() wires the signals, rowCount() and data() ask the manager
 * at each call, and setData() hands a selection to the subclass before it reports the change. When
 * the manager is destroyed, the QPointer turns null and the model answers with no rows.
 */
#include "storage/StoredFileDataModel.h"

namespace managers {

StoredFileDataModel::StoredFileDataModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void StoredFileDataModel::attach(StoredFileManager *files)
{
    beginResetModel();
    if (m_files)
        m_files->disconnect(this);
    m_files = files;
    if (files) {
        connect(files, &StoredFileManager::beginResetModel, this, &StoredFileDataModel::beginResetModel);
        connect(files, &StoredFileManager::endResetModel, this, &StoredFileDataModel::endResetModel);
        // This signal comes before the entry is in the list, so the present count is the new
        // entry's row: with 3 entries, row 3 is announced.
        connect(files, &StoredFileManager::preItemAppend, this, [this] {
            const int row = m_files->count();
            beginInsertRows(QModelIndex(), row, row);
        });
        connect(files, &StoredFileManager::postItemAppend, this, &StoredFileDataModel::endInsertRows);
        // The changed entry's index is ignored and all rows are refreshed; an empty list has no
        // valid index to report.
        connect(files, &StoredFileManager::postDataChanged, this, [this](int) {
            const int rows = rowCount();
            if (rows > 0)
                emit dataChanged(index(0), index(rows - 1), {0, 1, 2, 3, 4});
        });
    }
    endResetModel();
}

int StoredFileDataModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_files)
        return 0;
    return m_files->count();
}

QVariant StoredFileDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_files || index.row() >= m_files->count())
        return QVariant();
    return entryData(index.row(), role);
}

bool StoredFileDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_files || index.row() < 0 || index.row() >= m_files->count())
        return false;
    if (role == SelectedRole)
        setEntrySelected(index.row(), value.toBool());
    recountSelection();
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags StoredFileDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

} // namespace managers
