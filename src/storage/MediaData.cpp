#include "storage/MediaData.h"

namespace managers {

MediaData::MediaData(QString path, QObject *parent)
    : StoredFile(path, parent)
{
}

QString MediaData::fileName() const
{
    return suffix().isEmpty() ? name() : name() + QLatin1Char('.') + suffix();
}

void MediaData::setMediaDataSelected(bool selected)
{
    m_selected = selected;
    emit mediaDataSelectedChanged();
}

} // namespace managers
