#pragma once

#include "channels/AbstractChannel.h"

#include <limits>

// Channel of a calculated channel: single-precision values in the sensor unit from the formula
// engine. Applies the zero offset in place, tracks minimum and maximum, widens the range of a
// volume channel and marks values beyond the range by 5 % as over or under range.
class ChannelCalculation : public AbstractChannel
{
    Q_OBJECT
public:
    ChannelCalculation(SensorDevice *device, int channelIndex,
                       channelFormatType formatType = FORMAT_CALCULATION,
                       channelDataType dataType = DATA_FLOAT);

    void processSampleBlock(uint64_t timestamp, uint32_t period, uint16_t dataType,
                            uint16_t byteCount, void *samples) override;
    void armTrigger(int slope, float level) override;
    void resetMinMax() override;
    void setZero() override;
    void setInputRange(int32_t signalType, int32_t min, int32_t max) override;

    void clearZero();

private:
    static constexpr float kNoBlock = std::numeric_limits<float>::max();

    float m_minSample = std::numeric_limits<float>::max();
    float m_maxSample = std::numeric_limits<float>::lowest();
    float m_triggerLevel = 0.0f;
    float m_previousAverage = kNoBlock;
    float m_zeroOffsetSample = 0.0f;
};
