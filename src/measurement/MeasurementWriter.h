#pragma once

#include "channels/AbstractChannel.h"

#include <QObject>
#include <QUuid>

#include <cstdint>

// The recorder as the channels see it: a sink for their sample blocks and the slot their armed
// trigger invokes. The sample ring and the recording itself come with the measurement engine.
class MeasurementWriter : public QObject
{
    Q_OBJECT
public:
    explicit MeasurementWriter(QObject *parent = nullptr);
    ~MeasurementWriter() override;

    // Called on the GUI thread while the channel holds its mutex. count is the number of 16-bit
    // counts, or of single-precision values for format type 4.
    virtual void addData(uint64_t timestamp, QUuid id, AbstractChannel::channelFormatType format,
                         AbstractChannel::channelDataType dataType, uint32_t samplingPeriod,
                         const void *data, uint64_t count);

signals:
    void measurementOnGoingStatus(bool status);

public slots:
    // Invoked by name, queued, by a channel whose armed trigger fired; t ends the crossing block.
    virtual void triggerHappen(uint64_t timestamp);
};
