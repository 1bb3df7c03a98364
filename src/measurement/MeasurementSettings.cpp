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
}

void MeasurementSettings::channelRemoved(QUuid channelID)
{
}

void MeasurementSettings::addingNewChannel(QUuid id)
{
}
