/*
 * Handles count blocks from a CAN sensor whose period may be longer than the channel's.
 * processSampleBlock corrects each sample, adds the zero offset, writes it back into the caller's
 * buffer and repeats it into m_output, which recorder, chart and formula engine then read. The
 * trigger test and the extremes work on the samples before repetition, through m_counts.
 */
#include "channels/ChannelVelmor.h"

#include "app/ChartViewHandling.h"
#include "channels/CalculationChannelManager.h"
#include "channels/SensorDevice.h"
#include "measurement/MeasurementWriter.h"

#include <cmath>
#include <cstring>

namespace {
constexpr uint32_t kSlowBlockPeriod = 300000;
}

ChannelVelmor::ChannelVelmor(SensorDevice *device, int channelIndex, channelFormatType formatType,
                             channelDataType dataType)
    : AbstractChannel(device, channelIndex, formatType, dataType, false, device)
{
}

void ChannelVelmor::armTrigger(int slope, float level) { armCountTrigger(m_counts, slope, level); }
void ChannelVelmor::resetMinMax() { resetCountMinMax(m_counts); }
void ChannelVelmor::setZero() { setCountZero(m_counts); }
// The samples arrive as counts, so no input signal range applies.
void ChannelVelmor::setInputRange(int32_t, int32_t, int32_t) {}

void ChannelVelmor::processSampleBlock(uint64_t timestamp, uint32_t period, uint16_t dataType,
                                       uint16_t byteCount, void *samples)
{
    QMutexLocker lock(&m_mutex);
    if (!m_enabled)
        return;
    const uint32_t n = byteCount / 2;
    if ((byteCount & 1) != 0 || n == 0 || samples == nullptr)
        return;
    const uint32_t samplingPeriod = static_cast<uint32_t>(m_samplingPeriod);
    // A sensor period of 10000 and a sampling period of 1000 give 10 copies per sample, so 5
    // samples expand to 50. When repeat is 0 nothing is handed on, but extremes and trigger are
    // still updated.
    const uint32_t repeat = samplingPeriod == 0 ? 0 : period / samplingPeriod;
    // The period comes from the co-processor: refuse a block whose expansion is out of bounds.
    const uint64_t expanded = uint64_t(n) * repeat;
    // Refused before anything is written, so the buffer, the extremes and m_output stay as they
    // were. The product is 64-bit because a large period could overflow 32 bits.
    if (expanded > kMaxExpandedSamples)
        return;
    // The buffer never shrinks and may hold old samples behind this block, so readers must be
    // given k, not m_output.size().
    if (m_output.size() < expanded)
        m_output.resize(expanded);

    auto *bytes = static_cast<unsigned char *>(samples);
    int32_t blockSum = 0;
    bool minMaxChanged = false;
    int16_t firstOut = 0;
    int16_t *out = m_output.data();
    for (uint32_t i = 0; i < n; ++i) {
        int16_t s;
        std::memcpy(&s, bytes + 2 * i, 2);
        if (m_converter)
            s = correctVadcSample(s);
        // Summed before the zero offset is added: the average is free of it, while the extremes
        // and the output include it.
        blockSum += s;
        s = add16(s, m_counts.zeroOffsetCount);
        std::memcpy(bytes + 2 * i, &s, 2);
        if (i == 0)
            firstOut = s;
        if (s > m_counts.maxCount) {
            m_counts.maxCount = s;
            minMaxChanged = true;
        }
        if (s < m_counts.minCount) {
            m_counts.minCount = s;
            minMaxChanged = true;
        }
        for (uint32_t r = 0; r < repeat; ++r)
            *out++ = s;
    }
    const auto k = static_cast<uint32_t>(expanded);
    const auto blockType = static_cast<channelDataType>(dataType);
    if (k != 0) {
        if (m_recorder)
            m_recorder->addData(timestamp, m_uuid, FORMAT_CAN_SENSOR, blockType, samplingPeriod,
                                m_output.data(), k);
        if (m_chart) {
            // For this period the chart gets only the first sample, offset included; recorder and
            // formula engine still receive the full expansion.
            if (period == kSlowBlockPeriod)
                writeSlowBlockToChart(timestamp, dataType, firstOut);
            else
                m_chart->writeDataToChartView(timestamp, m_uuid, FORMAT_CAN_SENSOR, blockType,
                                              samplingPeriod, m_output.data(), k);
        }
        if (m_calcFeed && m_calcEngine)
            m_calcEngine->onInputSamples(timestamp, m_uuid, FORMAT_CAN_SENSOR, samplingPeriod,
                                         m_output.data(), k, this);
    }
    const auto average = static_cast<int16_t>(std::trunc(double(blockSum) / double(n)));
    // Uses the sensor's own period because n counts samples before repetition: 5 samples at 10000
    // end 50000 after the timestamp.
    testCountTrigger(m_counts, average, timestamp + uint64_t(n) * period);
    finishCountBlock(m_counts, average, minMaxChanged);
}
