#include "measurement/MeasurementManager.h"

MeasurementManager::MeasurementManager(QObject *parent)
    : QObject(parent)
{
}

void MeasurementManager::initialize()
{
}

void MeasurementManager::setIdleTimeAutoPowerOffOption(bool newIdleTimeOption)
{
}
