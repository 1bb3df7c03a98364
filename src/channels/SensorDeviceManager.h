#pragma once

#include "channels/ChannelsManager.h"
#include <QObject>
#include <QUuid>
#include <QVariant>

namespace managers {

// Sensors reported by the co-processor and the channels made from them.
class SensorDeviceManager : public QObject
{
    Q_OBJECT

public:
    explicit SensorDeviceManager(QObject *parent = nullptr);
    ChannelsManager *channelsManager() const { return m_channelsManager; }

signals:
    void sendActiveChannelNumber(int activeChannels, int fastChannels);
    void removeSensor(QUuid id);
    void onAddingNewChannel(QUuid id);
    void onAddingNewChannelTemplateCompare();
    void onAllSensorsInErr();
    void sendAuxChannelId(int port, QUuid id);
    void onVADCChannel(int sensorIndex, QUuid id, int inputSignal);
    void onCalcChannelIDChanged(int chNumber, QUuid id);

public slots:
    void onSensorDescriptorMessage(int size, char *data);
    void onSensorRemovedMessage(int size, char *data);
    void onAuxChannelsMessage(int size, char *data);
    void onSampleMessage(int size, char *data);
    void onChannelsMessage(int size, char *data);
    void onConverterChannelsMessage(int size, char *data);
    void analogActiveConditioningParametersUpdated(int channelType, int paramIndex, int paramValue);
    void resetCalculationChannelsTime();
    void updateGlobalUnit();
    void updateDisplayFilter();
    void createAnalogAuxSensor(QVariant auxChannelData);
    void removeAnalogAuxSensor(QVariant auxChannelData);
    void analogAuxInputSignalUpdated(QVariant auxChannelData);
    void analogAuxChannelDescriptionUpdated(QVariant auxChannelData);
    void analogAuxChannelUnitUpdated(QVariant auxChannelData);
    void analogAuxChannelRangeUpdated(QVariant auxChannelData);
    void analogAuxChannelUpdated(QVariant auxChannelData);
    void updateVADCChannel(QVariant data);
    void createCalculationChannel(QVariant calculationChannelData, bool inErr);
    void restartCalculationChannel(QVariant calculationChannelData);
    void removeCalculationChannel(int sensorHandle);
    void setCalculationChannelInErr(QUuid id);
    void calculationChannelDescriptionUpdated(QUuid chId, QString newDescription);

private:
    ChannelsManager *m_channelsManager = nullptr;
};

} // namespace managers
