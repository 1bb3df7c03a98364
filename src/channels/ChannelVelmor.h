#pragma once

#include "channels/AbstractChannel.h"

#include <vector>

// Channel of one of the maker's digital CAN sensors: counts on the count scale at the sensor's
// own period, repeated so that the stream handed on has the channel's sampling period. The zero
// offset is applied to the samples themselves.
class ChannelVelmor : public AbstractChannel
{
    Q_OBJECT
public:
    ChannelVelmor(SensorDevice *device, int channelIndex,
                  channelFormatType formatType = FORMAT_CAN_SENSOR,
                  channelDataType dataType = DATA_SINGLE_COUNTS);

    void processSampleBlock(uint64_t timestamp, uint32_t period, uint16_t dataType,
                            uint16_t byteCount, void *samples) override;
    void armTrigger(int slope, float level) override;
    void resetMinMax() override;
    void setZero() override;
    void setInputRange(int32_t signalType, int32_t min, int32_t max) override;

    int16_t minCount() const { return m_counts.minCount; }
    int16_t maxCount() const { return m_counts.maxCount; }
    int16_t zeroOffsetCount() const { return m_counts.zeroOffsetCount; }

private:
    CountState m_counts;
    // Expanded output of one block; grows to the largest block seen (bounded) and is reused.
    std::vector<int16_t> m_output;
};
