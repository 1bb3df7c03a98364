#include "channels/SensorInformationDataModel.h"

#include "channels/AbstractChannel.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"

#include <QQmlEngine>

SensorInformationDataModel::SensorInformationDataModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void SensorInformationDataModel::registerQmlType()
{
    qmlRegisterType<SensorInformationDataModel>("qov2.qmlcomponents", 1, 0,
                                                "SensorInformationDataModel");
}

void SensorInformationDataModel::setList(managers::ChannelsManager *list)
{
    beginResetModel();
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    if (list) {
        connect(list, &managers::ChannelsManager::preItemAppend, this, [this] {
            const int row = m_list ? m_list->activeChannelCount() : 0;
            beginInsertRows(QModelIndex(), row, row);
        });
        connect(list, &managers::ChannelsManager::postItemAppend, this,
                [this] { endInsertRows(); });
        connect(list, &managers::ChannelsManager::preItemRemoved, this,
                [this](int index) { beginRemoveRows(QModelIndex(), index, index); });
        connect(list, &managers::ChannelsManager::postItemRemoved, this,
                [this] { endRemoveRows(); });
        connect(list, &managers::ChannelsManager::preModelReset, this,
                [this] { beginResetModel(); });
        connect(list, &managers::ChannelsManager::postModelReset, this,
                [this] { endResetModel(); });
    }
    endResetModel();
}

int SensorInformationDataModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_list)
        return 0;
    return m_list->activeChannelCount();
}

QVariant SensorInformationDataModel::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid())
        return QVariant();
    const AbstractChannel *c = m_list->activeChannelAt(index.row());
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

bool SensorInformationDataModel::setData(const QModelIndex &, const QVariant &, int)
{
    return true;
}

Qt::ItemFlags SensorInformationDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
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
        if (c && c->uuid() == id)
            return row;
    }
    return -1;
}
