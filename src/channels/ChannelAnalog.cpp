/*
 * Turns blocks of raw 16-bit samples into display counts for one analog input and passes them on.
 * The constructor loads range and conditioning from the device's JSON; each block is then
 * calibrated, converted to counts in the caller's own buffer, and offered to the recorder, the
 * chart and the calculation engine in that order. Averages, limits and the trigger test are
 * updated last, all under the channel's mutex.
 */
#include "channels/ChannelAnalog.h"

#include "app/ChartViewHandling.h"
#include "channels/CalculationChannelManager.h"
#include "channels/SensorDevice.h"
#include "measurement/MeasurementWriter.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <cstring>

namespace {
constexpr int64_t kInputUnitsPerQ30 = 3600000;
constexpr uint32_t kSlowBlockPeriod = 300000;
} // namespace

ChannelAnalog::ChannelAnalog(SensorDevice *device, int channelIndex, channelFormatType formatType,
                             channelDataType dataType)
    : AbstractChannel(device, channelIndex, formatType, dataType, false, device)
{
    // Without a device the object is empty, so both range elements read as undefined JSON values.
    // Element 0 of the array is not used here.
    const QJsonObject config = device ? device->channelConfig(channelIndex).toObject()
                                      : QJsonObject();
    const QJsonArray range = config.value(QLatin1String("config")).toArray();
    const int32_t a = AnalogScaling::jsonInt(range.at(1));
    const int32_t b = AnalogScaling::jsonInt(range.at(2));
    m_scaling.setRange(a, b, kInputUnitsPerQ30);
    m_scaling.loadConditioning(config);
}

// Takes the mutex that block processing holds, so coefficients can't change halfway through a
// block.
void ChannelAnalog::setConditioning(int32_t c0, int32_t c1, int32_t c2)
{
    QMutexLocker lock(&m_mutex);
    m_scaling.setConditioning(c0, c1, c2);
}

int32_t ChannelAnalog::averageInput() const
{
    QMutexLocker lock(&m_mutex);
    return m_averageInput;
}

void ChannelAnalog::armTrigger(int slope, float level) { armCountTrigger(m_counts, slope, level); }
void ChannelAnalog::resetMinMax() { resetCountMinMax(m_counts); }
void ChannelAnalog::setZero() { setCountZero(m_counts); }
// Does nothing: the range stays as the constructor took it from the configuration.
void ChannelAnalog::setInputRange(int32_t, int32_t, int32_t) {}

void ChannelAnalog::processSampleBlock(uint64_t timestamp, uint32_t period, uint16_t dataType,
                                       uint16_t byteCount, void *samples)
{
    QMutexLocker lock(&m_mutex);
    if (!m_enabled)
        return;
    // Checked before the size, so even an empty or odd-sized block uses up the discard; a block
    // arriving while disabled does not.
    if (m_dropNextBlock) {
        m_dropNextBlock = false;
        return;
    }
    const uint32_t n = byteCount / 2;
    if ((byteCount & 1) != 0 || n == 0 || samples == nullptr)
        return;

    // The counts replace the raw samples in the caller's buffer.
    auto *bytes = static_cast<unsigned char *>(samples);
    int32_t countSum = 0;
    int64_t inputSum = 0;
    bool minMaxChanged = false;
    for (uint32_t i = 0; i < n; ++i) {
        int16_t raw;
        std::memcpy(&raw, bytes + 2 * i, 2);
        // Unsigned because the product can exceed INT32_MAX: raw 32767 gives 15024 * 156991 =
        // 2358632784, and subtracting 2^30 brings it back into int32 range. Raw 0 gives -1022321.
        const int32_t w = static_cast<int32_t>(
            static_cast<uint32_t>((raw >> 2) + 6833) * 156991u - 0x40000000u);
        const int32_t y = m_scaling.calibrate(w);
        int16_t count = m_scaling.count(y);
        // Corrected before storing, so outputs, limits and the count average agree; inputSum keeps
        // the uncorrected calibrated value.
        if (m_converter)
            count = correctVadcSample(count);
        std::memcpy(bytes + 2 * i, &count, 2);
        countSum += count;
        inputSum += y;
        if (count > m_counts.maxCount) {
            m_counts.maxCount = count;
            minMaxChanged = true;
        }
        if (count < m_counts.minCount) {
            m_counts.minCount = count;
            minMaxChanged = true;
        }
    }
    const auto *counts = static_cast<const int16_t *>(samples);
    // The outputs get the channel's own sampling period; the period argument only selects the slow
    // chart path.
    const uint32_t samplingPeriod = static_cast<uint32_t>(m_samplingPeriod);

    if (m_recorder)
        m_recorder->addData(timestamp, m_uuid, FORMAT_ANALOG, m_dataType, samplingPeriod, counts,
                            n);
    if (m_chart) {
        if (period == kSlowBlockPeriod) {
            int16_t first;
            std::memcpy(&first, bytes, 2);
            writeSlowBlockToChart(timestamp, dataType, first);
        } else {
            m_chart->writeDataToChartView(timestamp, m_uuid, FORMAT_ANALOG, m_dataType,
                                          samplingPeriod, samples, n);
        }
    }
    if (m_calcFeed && m_calcEngine)
        m_calcEngine->onInputSamples(timestamp, m_uuid, FORMAT_ANALOG, samplingPeriod, counts, n,
                                     this);

    m_averageInput = AnalogScaling::averageInput(inputSum, n);
    // Rounds toward zero: a sum of -7 over 2 samples gives -3.
    const auto average = static_cast<int16_t>(std::trunc(double(countSum) / double(n)));
    // Stamped with the block's end; widening n first avoids 32-bit overflow.
    testCountTrigger(m_counts, average, timestamp + uint64_t(n) * samplingPeriod);
    finishCountBlock(m_counts, average, minMaxChanged);
}
