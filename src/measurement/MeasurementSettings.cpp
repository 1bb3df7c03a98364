#include "measurement/MeasurementSettings.h"

#include "app/QtApplicationManager.h"

MeasurementSettings::MeasurementSettings(QObject *parent)
    : QObject(parent)
{
    m_dataLogger = new MeasurementDataLogger(this);
    if (auto *app = managers::QtApplicationManager::fromObject(parent))
        app->setContextProperty(QStringLiteral("dataLogger"), m_dataLogger);
}

void MeasurementSettings::allSensorsInErr()
{
}

void MeasurementSettings::activeChannelChanged(int activeChannels, int fastChannels)
{
    m_dataLogger->updateStorageLimits(activeChannels, fastChannels);
}

void MeasurementSettings::channelRemoved(QUuid channelID)
{
    m_dataLogger->handleChannelRemoved(channelID);
}

void MeasurementSettings::addingNewChannel(QUuid id)
{
    emit m_dataLogger->onAddingNewChannel(id);
}
