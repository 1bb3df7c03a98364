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
