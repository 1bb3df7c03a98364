#pragma once

#include "channels/ActiveChannelsListModel.h"

namespace managers {
class ChannelsManager;
}

// The active channels on the sensor information page: name, short name and colours. The page
// shows the details of the channel list's entry at sensorInformationIndex, which counts all
// channels; channelIndexOfRow carries a row over to that index through the channel's id, so that
// the details always belong to the row chosen even while inactive channels are listed before it.
//
// GUI thread only.
class SensorInformationDataModel : public ActiveChannelsListModel
{
    Q_OBJECT
    Q_PROPERTY(managers::ChannelsManager *list READ list WRITE setList)

public:
    enum Roles { NameRole = Qt::UserRole + 1, ShortNameRole, ColorRole, TextColorRole };

    explicit SensorInformationDataModel(QObject *parent = nullptr);

    // Registers the type "SensorInformationDataModel" of "qov2.qmlcomponents" 1.0.
    static void registerQmlType();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The position in the list of all channels of the active channel at this row; -1 when the
    // row names no channel.
    Q_INVOKABLE int channelIndexOfRow(int row) const;
    // The row of the active channel at this position of the list of all channels; -1 when that
    // channel is not listed.
    Q_INVOKABLE int rowOfChannelIndex(int index) const;
};
