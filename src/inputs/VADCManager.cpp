#include "inputs/VADCManager.h"

VADCManager::VADCManager(QObject *parent)
    : QObject(parent)
{
}

void VADCManager::setFrontPannelVersion(int type)
{
}

void VADCManager::onNewChannelAvailable(int sensorIndex, QUuid id, int inputSignal)
{
}

void VADCManager::onChannelGone(QUuid id)
{
}

void VADCManager::updateVADCDescription(QUuid id, QString name)
{
}
