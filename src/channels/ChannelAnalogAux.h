#pragma once

#include "channels/AbstractChannel.h"
#include "channels/AnalogScaling.h"

// Channel of an AUX input (0-20 mA, 4-20 mA, 0-10 V). Each block carries the input samples and
// one reference sample last; inputs are measured against the reference, calibrated in Q30 and
// mapped onto the count scale. Chart and formula engine get one (average, minimum, maximum)
// triplet per ten samples; the recorder the triplets or, in data type 0, every sample.
class ChannelAnalogAux : public AbstractChannel
{
    Q_OBJECT
public:
    ChannelAnalogAux(SensorDevice *device, int channelIndex,
                     channelFormatType formatType = FORMAT_AUX,
                     channelDataType dataType = DATA_TRIPLETS);

    void processSampleBlock(uint64_t timestamp, uint32_t period, uint16_t dataType,
                            uint16_t byteCount, void *samples) override;
    void armTrigger(int slope, float level) override;
    void resetMinMax() override;
    void setZero() override;
    void setInputRange(int32_t signalType, int32_t min, int32_t max) override;

    void setRange(double rangeMin, double rangeMax);
    void setConditioning(int32_t c0, int32_t c1, int32_t c2);
    int32_t averageInput() const;

    const AnalogScaling &scaling() const { return m_scaling; }
    int16_t minCount() const { return m_counts.minCount; }
    int16_t maxCount() const { return m_counts.maxCount; }

private:
    CountState m_counts;
    AnalogScaling m_scaling;
    int32_t m_averageInput = 0;
};
