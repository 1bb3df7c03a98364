/*
 * Answers a view's questions about rows and roles from the media list attached to the model,
 * fetching the entry anew on each call and keeping no copy of its values.
 */
#include "storage/MediaDataDataModel.h"

#include <QQmlEngine>

namespace managers {

MediaDataDataModel::MediaDataDataModel(QObject *parent)
    : StoredFileDataModel(parent)
{
}

void MediaDataDataModel::registerQmlType()
{
    qmlRegisterType<MediaDataDataModel>("qov2.qmlcomponents", 1, 0, "MediaDataDataModel");
}

QVariant MediaDataDataModel::entryData(int row, int role) const
{
    const MediaData *entry = list()->getMediaData(row);
    if (!entry)
        return QVariant();
    // Role 0 is also Qt::DisplayRole, so asking for the display text gives the name.
    switch (role) {
    case MediaDataNameRole: return entry->getMediaDataName();
    case MediaDataFileTypeQStringRole: return entry->getMediaDataFileTypeQString();
    case MediaDataDateRole: return entry->getMediaDataDate();
    case MediaDataSizeRole: return entry->getMediaDataSize();
    case MediaDataSelectedRole: return entry->getMediaDataSelected();
    default: return QVariant();
    }
}

void MediaDataDataModel::setEntrySelected(int row, bool selected)
{
    // Only the entry's flag changes here; the selected count follows when recountSelection makes
    // the list count again.
    if (MediaData *entry = list()->getMediaData(row))
        entry->setMediaDataSelected(selected);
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
