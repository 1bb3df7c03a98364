#pragma once

#include <QAbstractListModel>
#include <QPointer>

namespace managers {
class ChannelsManager;
}

// Base of the list models whose rows are the channel list's active channels, in list order: it
// follows the list's change signals and answers the row count. setData accepts every call and
// changes nothing. GUI thread only.
class ActiveChannelsListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ActiveChannelsListModel(QObject *parent = nullptr);

    managers::ChannelsManager *list() const { return m_list; }
    void setList(managers::ChannelsManager *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    QPointer<managers::ChannelsManager> m_list;
};
