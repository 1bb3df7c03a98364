/*
 * Creates a sensor's channel objects and answers lookups on them by index. Each create method
 * builds a channel for this device and passes it to storeChannel, which files it in a guarded map
 * and, for low indices, also in a plain array read by the per-block lookup. Both stores lose sight
 * of a channel once it is destroyed, so lookups give null and the lists skip it. Descriptions and
 * CAN message ids share the index but are kept apart from the channel objects.
 */
#include "channels/SensorDevice.h"

#include "channels/AbstractChannel.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelCalculation.h"
#include "channels/ChannelVelmor.h"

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

int SensorDevice::channelCount() const
{
    // A destroyed channel leaves its key in the map with a null guard, so the map's size would
    // count it too.
    int count = 0;
    for (const auto &channel : m_channels) {
        if (channel)
            ++count;
    }
    return count;
}

QList<AbstractChannel *> SensorDevice::channels() const
{
    QList<AbstractChannel *> out;
    for (const auto &channel : m_channels) {
        if (channel)
            out.append(channel.data());
    }
    return out;
}

AbstractChannel *SensorDevice::channel(int channelIndex) const
{
    // Called for every sample block: no map walk and no guard copy on the common path.
    if (channelIndex >= 0 && channelIndex < kFlatChannels)
        return m_channelByIndex[channelIndex];
    // Negative indices and those from kFlatChannels up are kept in the map alone.
    const auto it = m_channels.constFind(channelIndex);
    return it == m_channels.cend() ? nullptr : it->data();
}

void SensorDevice::setCanMessageId(int channelIndex, int32_t id)
{
    m_canMessageIds.insert(channelIndex, id);
}

int32_t SensorDevice::canMessageId(int channelIndex) const
{
    // An index without an id gives 0, the same answer as a stored 0.
    return m_canMessageIds.value(channelIndex, 0);
}

void SensorDevice::storeChannel(int channelIndex, AbstractChannel *channel)
{
    // Replacing an entry does not delete the earlier channel, which stays alive until its owner
    // deletes it.
    m_channels.insert(channelIndex, channel);
    if (channelIndex >= 0 && channelIndex < kFlatChannels) {
        m_channelByIndex[channelIndex] = channel;
        // The pointer is compared because a replaced channel may die after its successor is
        // stored: with A replaced by B at index 0, the late end of A must leave B in place.
        connect(channel, &QObject::destroyed, this, [this, channelIndex, channel] {
            if (m_channelByIndex[channelIndex] == channel)
                m_channelByIndex[channelIndex] = nullptr;
        });
    }
}

ChannelAnalog *SensorDevice::createChannelAnalog(int channelIndex)
{
    auto *channel = new ChannelAnalog(this, channelIndex, AbstractChannel::FORMAT_ANALOG,
                                      AbstractChannel::DATA_SINGLE_COUNTS);
    storeChannel(channelIndex, channel);
    return channel;
}

ChannelAnalogAux *SensorDevice::createChannelAnalogAux(int channelIndex)
{
    auto *channel = new ChannelAnalogAux(this, channelIndex, AbstractChannel::FORMAT_AUX,
                                         AbstractChannel::DATA_TRIPLETS);
    storeChannel(channelIndex, channel);
    return channel;
}

ChannelCalculation *SensorDevice::createChannelCalculation(int channelIndex)
{
    auto *channel = new ChannelCalculation(this, channelIndex, AbstractChannel::FORMAT_CALCULATION,
                                           AbstractChannel::DATA_FLOAT);
    storeChannel(channelIndex, channel);
    return channel;
}

ChannelVelmor *SensorDevice::createChannelVelmor(int channelIndex)
{
    auto *channel = new ChannelVelmor(this, channelIndex, AbstractChannel::FORMAT_CAN_SENSOR,
                                      AbstractChannel::DATA_SINGLE_COUNTS);
    storeChannel(channelIndex, channel);
    return channel;
}
