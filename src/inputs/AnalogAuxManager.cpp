#include "inputs/AnalogAuxManager.h"

AnalogAuxManager::AnalogAuxManager(QObject *parent)
    : QObject(parent)
{
}

void AnalogAuxManager::auxSensorCreated(int port, QUuid id)
{
}

void AnalogAuxManager::updateAuxDescription(int channel, QString newDescription)
{
}
