#pragma once

#include "channels/AbstractChannel.h"

#include <QMutex>
#include <QObject>
#include <QUuid>
#include <QVariant>

#include <cstdint>

// The live curve chart as the channels see it: a sink for their sample blocks, called directly
// on the GUI thread. Drawing comes with the chart itself.
class ChartViewHandling : public QObject
{
    Q_OBJECT
public:
    explicit ChartViewHandling(QObject *parent = nullptr);
    ~ChartViewHandling() override;

    virtual void writeDataToChartView(uint64_t timeStamp, QUuid id,
                                      AbstractChannel::channelFormatType channelFormatType,
                                      AbstractChannel::channelDataType dataFormatType,
                                      uint32_t interval, void *data, uint64_t dataLength);

public slots:
    void newChannelAdded(QUuid id);
    void removeSensor(QUuid id);
    void startMeasurement(QVariant data);
    void stopMeasurement();
    void restartMeasurementChartView();

protected:
    QMutex m_chartMutex;
};
