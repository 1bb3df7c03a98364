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
