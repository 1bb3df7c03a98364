#include "channels/CalculationChannelManager.h"

CalculationChannelManager::CalculationChannelManager(QObject *parent)
    : QObject(parent)
{
}

CalculationChannelManager::~CalculationChannelManager() = default;

void CalculationChannelManager::onInputSamples(uint64_t, QUuid, int, uint32_t, const int16_t *,
                                               uint64_t, AbstractChannel *)
{
}

void CalculationChannelManager::resetTime()
{
}

bool CalculationChannelManager::isChannelInErr(int channelIndex) const
{
    if (static_cast<unsigned>(channelIndex) >= unsigned(ChannelCount))
        return false;
    return m_channels[channelIndex].inErr;
}

void CalculationChannelManager::addExpression(int channelIndex, CalcChannelMetaData item)
{
    if (static_cast<unsigned>(channelIndex) >= unsigned(ChannelCount))
        return;
    m_channels[channelIndex].config = item;
    m_channels[channelIndex].inErr = false;
}

void CalculationChannelManager::removeChannel(int channelIndex)
{
    if (static_cast<unsigned>(channelIndex) >= unsigned(ChannelCount))
        return;
    m_channels[channelIndex] = Slot();
}

void CalculationChannelManager::restartChannel(int channelIndex, CalcChannelMetaData item)
{
    addExpression(channelIndex, item);
}

void CalculationChannelManager::setChannelInErr(QUuid id)
{
    for (Slot &slot : m_channels) {
        if (!id.isNull() && slot.config.id == id)
            slot.inErr = true;
    }
}
