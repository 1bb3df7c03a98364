/*
 * Feeds QML one row per active channel and translates between two numberings: rows, which count
 * active channels, and positions in the list of all channels. Both translations match channels by
 * uuid and search linearly, so they read the lists afresh on each call. Without a list, data gives
 * an empty QVariant and the translations give -1.
 */
#include "channels/SensorInformationDataModel.h"

#include "channels/AbstractChannel.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"

#include <QQmlEngine>

SensorInformationDataModel::SensorInformationDataModel(QObject *parent)
    : ActiveChannelsListModel(parent)
{
}

void SensorInformationDataModel::registerQmlType()
{
    qmlRegisterType<SensorInformationDataModel>("qov2.qmlcomponents", 1, 0,
                                                "SensorInformationDataModel");
}

QVariant SensorInformationDataModel::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid())
        return QVariant();
    const AbstractChannel *c = m_list->activeChannelAt(index.row());
    // A row past the active channels is answered with an empty QVariant.
    if (!c)
        return QVariant();
    switch (role) {
    case NameRole: return c->name();
    case ShortNameRole: return ChannelsDataModel::shortName(c->name());
    case ColorRole: return c->colour();
    case TextColorRole: return ChannelsDataModel::textColorFor(c->colour());
    default: return QVariant();
    }
}

QHash<int, QByteArray> SensorInformationDataModel::roleNames() const
{
    return {{NameRole, "name"},
            {ShortNameRole, "shortName"},
            {ColorRole, "color"},
            {TextColorRole, "textColor"}};
}

int SensorInformationDataModel::channelIndexOfRow(int row) const
{
    if (!m_list)
        return -1;
    const AbstractChannel *c = m_list->activeChannelAt(row);
    if (!c)
        return -1;
    // The row itself cannot serve as index: with channel A inactive and B active, B has row 0 but
    // position 1.
    const QUuid id = c->uuid();
    const managers::ChannelsManager::ChannelVector all = m_list->allChannels();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i)->uuid() == id)
            return i;
    }
    return -1;
}

int SensorInformationDataModel::rowOfChannelIndex(int index) const
{
    if (!m_list)
        return -1;
    const managers::ChannelsManager::ChannelVector all = m_list->allChannels();
    if (index < 0 || index >= all.size())
        return -1;
    const QUuid id = all.at(index)->uuid();
    const int n = m_list->activeChannelCount();
    for (int row = 0; row < n; ++row) {
        const AbstractChannel *c = m_list->activeChannelAt(row);
        // A null entry is skipped and the search goes on with the next row.
        if (c && c->uuid() == id)
            return row;
    }
    return -1;
}
