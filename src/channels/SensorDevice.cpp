#include "channels/SensorDevice.h"


SensorDevice::SensorDevice(QObject *parent)
    : QObject(parent)
{
}

SensorDevice::~SensorDevice() = default;

void SensorDevice::setChannelConfig(int channelIndex, const QJsonValue &config)
{
    m_channelConfig.insert(channelIndex, config);
}

QJsonValue SensorDevice::channelConfig(int channelIndex) const
{
    return m_channelConfig.value(channelIndex, QJsonValue(QJsonValue::Null));
}

void SensorDevice::setCanMessageId(int channelIndex, int32_t id)
{
    m_canMessageIds.insert(channelIndex, id);
}

int32_t SensorDevice::canMessageId(int channelIndex) const
{
    return m_canMessageIds.value(channelIndex, 0);
}
