#include "measurement/MeasurementManager.h"

MeasurementManager::MeasurementManager(QObject *parent)
    : QObject(parent)
{
}

void MeasurementManager::initialize()
{
    if (m_writer)
        return;
    m_writer = new MeasurementWriter(this);
    connect(m_writer, &MeasurementWriter::maxTimeElapsed, this,
            &MeasurementManager::stopMeasurementMaxTimeElapsed);
}

void MeasurementManager::setIdleTimeAutoPowerOffOption(bool newIdleTimeOption)
{
}
