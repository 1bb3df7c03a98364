/*
 * Translates the channel list's paired "pre" and "post" signals into the begin and end calls that
 * Qt's model protocol demands. Each pair must arrive complete and in order, with the list changing
 * in between.
 */
#include "channels/ActiveChannelsListModel.h"

#include "channels/ChannelsManager.h"

ActiveChannelsListModel::ActiveChannelsListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ActiveChannelsListModel::setList(managers::ChannelsManager *list)
{
    beginResetModel();
    // Stops the former list from driving this model, and avoids doubled connections when the same
    // list is set again.
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    if (list) {
        connect(list, &managers::ChannelsManager::preItemAppend, this, [this] {
            // The signal arrives before the append, so the present count is the new row's index:
            // with three active channels, row 3.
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

int ActiveChannelsListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_list)
        return 0;
    return m_list->activeChannelCount();
}

bool ActiveChannelsListModel::setData(const QModelIndex &, const QVariant &, int)
{
    return true;
}

Qt::ItemFlags ActiveChannelsListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}
