#include "app/ChartViewHandling.h"

ChartViewHandling::ChartViewHandling(QObject *parent)
    : QObject(parent)
{
}

ChartViewHandling::~ChartViewHandling() = default;

void ChartViewHandling::writeDataToChartView(uint64_t, QUuid, AbstractChannel::channelFormatType,
                                             AbstractChannel::channelDataType, uint32_t, void *,
                                             uint64_t)
{
    QMutexLocker lock(&m_chartMutex);
}

void ChartViewHandling::newChannelAdded(QUuid id)
{
    Q_UNUSED(id)
}

void ChartViewHandling::removeSensor(QUuid id)
{
    Q_UNUSED(id)
}

void ChartViewHandling::startMeasurement(QVariant data)
{
    Q_UNUSED(data)
}

void ChartViewHandling::stopMeasurement()
{
}

void ChartViewHandling::restartMeasurementChartView()
{
}
