#pragma once
// A channel for the recording benchmarks: it hands blocks of counts to the recorder as a real
// channel does, under its own mutex, while one is attached.

#include "channels/AbstractChannel.h"
#include "measurement/MeasurementWriter.h"

#include <QMutexLocker>

#include <vector>

class BenchChannel : public AbstractChannel
{
public:
    explicit BenchChannel(int i, int32_t period = 1000)
        : AbstractChannel(nullptr, i, FORMAT_ANALOG, DATA_SINGLE_COUNTS, false, nullptr)
    {
        setSamplingPeriod(period);
        setName(QStringLiteral("INA-%1").arg(i));
        setRangeMin(-1.0);
        setRangeMax(250.0);
    }
    void processSampleBlock(uint64_t, uint32_t, uint16_t, uint16_t, void *) override {}
    void armTrigger(int, float) override {}
    void resetMinMax() override {}
    void setZero() override {}
    void setInputRange(int32_t, int32_t, int32_t) override {}
    void push(uint64_t ts, const std::vector<int16_t> &counts)
    {
        QMutexLocker lock(&m_mutex);
        if (m_recorder)
            m_recorder->addData(ts, uuid(), formatType(), dataType(), uint32_t(samplingPeriod()), counts.data(),
                                counts.size());
    }
};
