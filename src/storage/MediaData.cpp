/*
 * Keeps an image's selection flag and signals every set, even to the same value.
 */
#include "storage/MediaData.h"

namespace managers {

MediaData::MediaData(QString path, QObject *parent)
    : StoredFile(path, parent)
{
}

void MediaData::setMediaDataSelected(bool selected)
{
    m_selected = selected;
    emit mediaDataSelectedChanged();
}

} // namespace managers
