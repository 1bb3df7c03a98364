#include "app/FrontPannelManager.h"

FrontPannelManager::FrontPannelManager(QObject *parent)
    : QObject(parent)
{
}

void FrontPannelManager::popUpMessageConfirmed(managers::ModuleListCode moduleIndex, int errorCodes)
{
}

void FrontPannelManager::handleStatusMessage(char *data)
{
}

void FrontPannelManager::handleOverCurrentMessage(char *data)
{
}

void FrontPannelManager::handleCanSensorDetectionMessage(char *data)
{
}

void FrontPannelManager::handleSensorFirmwareUpdateMessage(char *data)
{
}

void FrontPannelManager::handleMaxCanSensorsMessage()
{
}
