#include "storage/MediaDataDataModel.h"

#include "storage/MediaDataFileManager.h"

#include <QQmlEngine>

namespace managers {

MediaDataDataModel::MediaDataDataModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void MediaDataDataModel::registerQmlType()
{
    qmlRegisterType<MediaDataDataModel>("qov2.qmlcomponents", 1, 0, "MediaDataDataModel");
}

void MediaDataDataModel::setList(MediaDataFileManager *list)
{
    beginResetModel();
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    if (list) {
        connect(list, &MediaDataFileManager::beginResetModel, this, &MediaDataDataModel::beginResetModel);
        connect(list, &MediaDataFileManager::endResetModel, this, &MediaDataDataModel::endResetModel);
        connect(list, &MediaDataFileManager::preItemAppend, this, [this] {
            const int row = m_list->numberOfMediaData();
            beginInsertRows(QModelIndex(), row, row);
        });
        connect(list, &MediaDataFileManager::postItemAppend, this, &MediaDataDataModel::endInsertRows);
        connect(list, &MediaDataFileManager::postDataChanged, this, [this](int) {
            const int rows = rowCount();
            if (rows > 0)
                emit dataChanged(index(0), index(rows - 1), {0, 1, 2, 3, 4});
        });
    }
    endResetModel();
}

int MediaDataDataModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_list)
        return 0;
    return m_list->numberOfMediaData();
}

QVariant MediaDataDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_list)
        return QVariant();
    const MediaData *entry = m_list->getMediaData(index.row());
    if (!entry)
        return QVariant();
    switch (role) {
    case MediaDataNameRole: return entry->getMediaDataName();
    case MediaDataFileTypeQStringRole: return entry->getMediaDataFileTypeQString();
    case MediaDataDateRole: return entry->getMediaDataDate();
    case MediaDataSizeRole: return entry->getMediaDataSize();
    case MediaDataSelectedRole: return entry->getMediaDataSelected();
    default: return QVariant();
    }
}

bool MediaDataDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_list)
        return false;
    if (role == MediaDataSelectedRole) {
        if (MediaData *entry = m_list->getMediaData(index.row()))
            entry->setMediaDataSelected(value.toBool());
    }
    m_list->setNumberOfMediaDataSelected(0);
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags MediaDataDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> MediaDataDataModel::roleNames() const
{
    return {
        {MediaDataNameRole, "mediaDataName"},
        {MediaDataFileTypeQStringRole, "mediaDataFileTypeQString"},
        {MediaDataDateRole, "mediaDataDate"},
        {MediaDataSizeRole, "mediaDataSize"},
        {MediaDataSelectedRole, "mediaDataSelected"},
    };
}

} // namespace managers
