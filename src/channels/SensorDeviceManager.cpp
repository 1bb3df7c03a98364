#include "channels/SensorDeviceManager.h"

#include "app/QtApplicationManager.h"

namespace managers {

SensorDeviceManager::SensorDeviceManager(QObject *parent)
    : QObject(parent)
{
    m_channelsManager = new ChannelsManager(this);
    if (auto *app = managers::QtApplicationManager::fromObject(parent))
        app->setContextProperty(QStringLiteral("channelsManager"), m_channelsManager);
}

void SensorDeviceManager::onSensorDescriptorMessage(int size, char *data)
{
}

void SensorDeviceManager::onSensorRemovedMessage(int size, char *data)
{
}

void SensorDeviceManager::onAuxChannelsMessage(int size, char *data)
{
}

void SensorDeviceManager::onSampleMessage(int size, char *data)
{
}

void SensorDeviceManager::onChannelsMessage(int size, char *data)
{
}

void SensorDeviceManager::onConverterChannelsMessage(int size, char *data)
{
}

void SensorDeviceManager::analogActiveConditioningParametersUpdated(int channelType, int paramIndex, int paramValue)
{
}

void SensorDeviceManager::resetCalculationChannelsTime()
{
}

void SensorDeviceManager::updateGlobalUnit()
{
}

void SensorDeviceManager::updateDisplayFilter()
{
}

void SensorDeviceManager::createAnalogAuxSensor(QVariant auxChannelData)
{
}

void SensorDeviceManager::removeAnalogAuxSensor(QVariant auxChannelData)
{
}

void SensorDeviceManager::analogAuxInputSignalUpdated(QVariant auxChannelData)
{
}

void SensorDeviceManager::analogAuxChannelDescriptionUpdated(QVariant auxChannelData)
{
}

void SensorDeviceManager::analogAuxChannelUnitUpdated(QVariant auxChannelData)
{
}

void SensorDeviceManager::analogAuxChannelRangeUpdated(QVariant auxChannelData)
{
}

void SensorDeviceManager::analogAuxChannelUpdated(QVariant auxChannelData)
{
}

void SensorDeviceManager::updateVADCChannel(QVariant data)
{
}

void SensorDeviceManager::createCalculationChannel(QVariant calculationChannelData, bool inErr)
{
}

void SensorDeviceManager::restartCalculationChannel(QVariant calculationChannelData)
{
}

void SensorDeviceManager::removeCalculationChannel(int sensorHandle)
{
}

void SensorDeviceManager::setCalculationChannelInErr(QUuid id)
{
}

void SensorDeviceManager::calculationChannelDescriptionUpdated(QUuid chId, QString newDescription)
{
}

} // namespace managers
