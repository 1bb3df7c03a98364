#pragma once

#include "channels/ChannelInfo.h"

#include <QAbstractListModel>
#include <QPointer>

#include <vector>

class CalculationChannels;

namespace managers {
class ChannelsManager;
}

// The channels that may feed the selected input slot of the selected calculated channel, for
// the input selection screens: the configuration says which quantity and which channels to
// leave out, the channel list supplies the rows. Picking a row marks it and binds its channel
// to the slot. Each screen makes its own model and sets calculationChannelsGui, then list.
//
// GUI thread only.
class CalculationChannelsChannelInputDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(managers::ChannelsManager *list READ list WRITE setList)
    Q_PROPERTY(CalculationChannels *calculationChannelsGui READ calculationChannelsGui WRITE setCalculationChannelsGui)

public:
    // Numbered from 0, as the screens use them.
    enum Roles {
        NameRole = 0,
        DescriptionRole = 1,
        UnitRole = 2,
        FullScaleRole = 3,
        IsSelectedRole = 4
    };

    explicit CalculationChannelsChannelInputDataModel(QObject *parent = nullptr);

    // Registers the type of the same name in "qov2.qmlcomponents" 1.0 (application start).
    static void registerQmlType();

    managers::ChannelsManager *list() const;
    void setList(managers::ChannelsManager *list);
    CalculationChannels *calculationChannelsGui() const;
    void setCalculationChannelsGui(CalculationChannels *calculationChannels);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void fillRows();
    void refill();

    QPointer<managers::ChannelsManager> m_list;
    QPointer<CalculationChannels> m_calculationChannels;
    std::vector<ChannelInfo> m_rows;
    std::vector<bool> m_selected;
};
