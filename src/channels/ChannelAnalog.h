#pragma once

#include "channels/AbstractChannel.h"
#include "channels/AnalogScaling.h"

// Channel of an analog INA input or of the voltage/current/frequency converter: raw 16-bit ADC
// samples, calibrated in Q30 and mapped onto the count scale. Discards its first block.
class ChannelAnalog : public AbstractChannel
{
    Q_OBJECT
public:
    ChannelAnalog(SensorDevice *device, int channelIndex,
                  channelFormatType formatType = FORMAT_ANALOG,
                  channelDataType dataType = DATA_SINGLE_COUNTS);

    void processSampleBlock(uint64_t timestamp, uint32_t period, uint16_t dataType,
                            uint16_t byteCount, void *samples) override;
    void armTrigger(int slope, float level) override;
    void resetMinMax() override;
    void setZero() override;
    void setInputRange(int32_t signalType, int32_t min, int32_t max) override;

    void setConditioning(int32_t c0, int32_t c1, int32_t c2);
    int32_t averageInput() const;

    // Exposed for tests and diagnostics.
    const AnalogScaling &scaling() const { return m_scaling; }
    int16_t minCount() const { return m_counts.minCount; }
    int16_t maxCount() const { return m_counts.maxCount; }
    int16_t zeroOffsetCount() const { return m_counts.zeroOffsetCount; }
    int16_t triggerLevelCount() const { return m_counts.triggerLevelCount; }

private:
    CountState m_counts;
    AnalogScaling m_scaling;
    int32_t m_averageInput = 0;
};
