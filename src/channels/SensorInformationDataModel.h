#pragma once

#include <QAbstractListModel>
#include <QPointer>

namespace managers {
class ChannelsManager;
}

// The active channels on the sensor information page: name, short name and colours. The page
// shows the details of the channel list's entry at sensorInformationIndex, which counts all
// channels; channelIndexOfRow carries a row over to that index through the channel's id, so that
// the details always belong to the row chosen even while inactive channels are listed before it.
//
// GUI thread only.
class SensorInformationDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(managers::ChannelsManager *list READ list WRITE setList)

public:
    enum Roles { NameRole = Qt::UserRole + 1, ShortNameRole, ColorRole, TextColorRole };

    explicit SensorInformationDataModel(QObject *parent = nullptr);

    // Registers the type "SensorInformationDataModel" of "qov2.qmlcomponents" 1.0.
    static void registerQmlType();

    managers::ChannelsManager *list() const { return m_list; }
    void setList(managers::ChannelsManager *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The position in the list of all channels of the active channel at this row; -1 when the
    // row names no channel.
    Q_INVOKABLE int channelIndexOfRow(int row) const;
    // The row of the active channel at this position of the list of all channels; -1 when that
    // channel is not listed.
    Q_INVOKABLE int rowOfChannelIndex(int index) const;

private:
    QPointer<managers::ChannelsManager> m_list;
};
