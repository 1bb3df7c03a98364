/*
 * Turns raw 16-bit blocks of an AUX input into count samples and hands them on. processSampleBlock
 * reads the reference from the end of the block, calibrates the inputs through m_scaling, writes
 * the counts back into the caller's buffer and condenses every ten of them into one triplet.
 * Extremes and trigger state live in m_counts. Both range setters invert the extremes and have the
 * next block dropped. The setters that lock m_mutex cannot change range or scaling in the middle
 * of a block.
 */
#include "channels/ChannelAnalogAux.h"

#include "app/ChartViewHandling.h"
#include "channels/CalculationChannelManager.h"
#include "channels/SensorDevice.h"
#include "measurement/MeasurementWriter.h"

#include <QJsonObject>

#include <cmath>
#include <cstring>

namespace {
constexpr int64_t kMicroampsPerQ30 = 24000;
constexpr int64_t kMicrovoltsPerQ30 = 10810843;
constexpr int kGroup = 10;
// One reference step of 6652 (after the shift) is one Q30 unit.
constexpr int32_t kReferenceFullScale = 6652;
// Triplets of the largest block the 16-bit byte count allows.
constexpr int kMaxTriplets = 3 * (32767 / kGroup);
} // namespace

ChannelAnalogAux::ChannelAnalogAux(SensorDevice *device, int channelIndex,
                                   channelFormatType formatType, channelDataType dataType)
    : AbstractChannel(device, channelIndex, formatType, dataType, true, device)
{
    // Without a device the configuration is an empty object, so the channel stays disabled and
    // processSampleBlock returns at once.
    const QJsonObject config = device ? device->channelConfig(channelIndex).toObject()
                                      : QJsonObject();
    const int32_t minSignal = AnalogScaling::jsonInt(config.value(QLatin1String("minInputSignal")));
    const int32_t maxSignal = AnalogScaling::jsonInt(config.value(QLatin1String("maxInputSignal")));
    const int32_t signalType = AnalogScaling::jsonInt(config.value(QLatin1String("inputSignalType")));
    m_description = config.value(QLatin1String("description")).toString();
    m_enabled = config.value(QLatin1String("IOENable")).toBool(false);
    // Also sets m_dropNextBlock, so the first block that arrives while the channel is enabled is
    // discarded.
    setInputRange(signalType, minSignal, maxSignal);
    m_scaling.loadConditioning(config);
}

void ChannelAnalogAux::setInputRange(int32_t signalType, int32_t min, int32_t max)
{
    QMutexLocker lock(&m_mutex);
    // Signal type 2 selects the microvolt scale; every other value falls back to microamps.
    m_scaling.setRange(min, max, signalType == 2 ? kMicrovoltsPerQ30 : kMicroampsPerQ30);
    // The extremes start inverted so that the first count replaces both: after a single count of
    // 120, minimum and maximum are both 120.
    m_counts.minCount = 32767;
    m_counts.maxCount = -32768;
    m_minimum = m_maximum = std::nan("");
    m_currentValue = std::nan("");
    m_dropNextBlock = true;
}

void ChannelAnalogAux::setRange(double rangeMin, double rangeMax)
{
    QMutexLocker lock(&m_mutex);
    // Changes the range in the sensor unit only; m_scaling, which maps the input signal to counts,
    // keeps its settings.
    m_rangeMin = rangeMin;
    m_rangeMax = rangeMax;
    m_minimum = m_maximum = std::nan("");
    m_counts.minCount = 32767;
    m_counts.maxCount = -32768;
    m_currentValue = std::nan("");
    m_dropNextBlock = true;
}

void ChannelAnalogAux::setConditioning(int32_t c0, int32_t c1, int32_t c2)
{
    QMutexLocker lock(&m_mutex);
    m_scaling.setConditioning(c0, c1, c2);
}

int32_t ChannelAnalogAux::averageInput() const
{
    QMutexLocker lock(&m_mutex);
    return m_averageInput;
}

void ChannelAnalogAux::armTrigger(int slope, float level)
{
    armCountTrigger(m_counts, slope, level);
}
void ChannelAnalogAux::resetMinMax() { resetCountMinMax(m_counts); }
void ChannelAnalogAux::setZero() { setCountZero(m_counts); }

void ChannelAnalogAux::processSampleBlock(uint64_t timestamp, uint32_t, uint16_t,
                                          uint16_t byteCount, void *samples)
{
    QMutexLocker lock(&m_mutex);
    // Tested before the drop flag, so a pending drop outlasts the time a channel is disabled.
    if (!m_enabled)
        return;
    if (m_dropNextBlock) {
        m_dropNextBlock = false;
        return;
    }
    const uint32_t n = byteCount / 2;
    // A block needs at least one input sample beside the reference.
    if ((byteCount & 1) != 0 || n < 2 || samples == nullptr)
        return;

    auto *bytes = static_cast<unsigned char *>(samples);
    const uint32_t inputs = n - 1;
    int16_t reference;
    std::memcpy(&reference, bytes + 2 * inputs, 2);
    const int32_t refShifted = reference >> 2;
    const int64_t denominator = kReferenceFullScale - refShifted;
    // A shifted reference equal to full scale would divide by zero; k = 0 maps the whole block to
    // w = 0 instead. Otherwise an input equal to the reference gives 0 and a shifted input of 6652
    // gives about kQ30.
    const int64_t k = denominator == 0 ? 0 : AnalogScaling::kQ30 / denominator;

    int16_t triplets[kMaxTriplets];
    uint32_t tripletCount = 0;
    int32_t blockSum = 0;
    int64_t inputSum = 0;
    int32_t groupSum = 0;
    int16_t groupMin = 32767;
    int16_t groupMax = -32768;
    bool minMaxChanged = false;
    for (uint32_t i = 0; i < inputs; ++i) {
        int16_t s;
        std::memcpy(&s, bytes + 2 * i, 2);
        // The product is formed in unsigned arithmetic because signed overflow would be undefined.
        // A negative k, from a shifted reference above 6652, still gives the right low 32 bits.
        const int32_t w = static_cast<int32_t>(static_cast<uint32_t>((s >> 2) - refShifted)
                                               * static_cast<uint32_t>(k));
        const int32_t y = m_scaling.calibrate(w);
        const int16_t count = m_scaling.count(y);
        // The counts replace the input samples in the caller's buffer.
        std::memcpy(bytes + 2 * i, &count, 2);
        blockSum += count;
        groupSum += count;
        inputSum += y;
        if (count < groupMin)
            groupMin = count;
        if (count > groupMax)
            groupMax = count;
        // Two separate tests, not an else: after a reset the first count has to set both ends.
        if (count > m_counts.maxCount) {
            m_counts.maxCount = count;
            minMaxChanged = true;
        }
        if (count < m_counts.minCount) {
            m_counts.minCount = count;
            minMaxChanged = true;
        }
        // Only full groups of ten become triplets. With 25 inputs, tripletCount ends at 6 values
        // (two triplets); the last five inputs still count towards the block average and the
        // extremes.
        if (i % kGroup == kGroup - 1) {
            triplets[tripletCount++] = static_cast<int16_t>(groupSum / kGroup);
            triplets[tripletCount++] = groupMin;
            triplets[tripletCount++] = groupMax;
            groupSum = 0;
            groupMin = 32767;
            groupMax = -32768;
        }
    }
    // The first inputs entries are counts by now. The last entry is still the raw reference, so
    // the length passed on must be inputs, not n.
    const auto *counts = static_cast<const int16_t *>(samples);
    const uint32_t samplingPeriod = static_cast<uint32_t>(m_samplingPeriod);

    if (m_recorder) {
        if (m_dataType != DATA_SINGLE_COUNTS)
            m_recorder->addData(timestamp, m_uuid, FORMAT_AUX, m_dataType, samplingPeriod,
                                triplets, tripletCount);
        else
            m_recorder->addData(timestamp, m_uuid, FORMAT_AUX, m_dataType, samplingPeriod, counts,
                                inputs);
    }
    if (m_chart)
        m_chart->writeDataToChartView(timestamp, m_uuid, FORMAT_AUX, DATA_TRIPLETS, 1000,
                                      triplets, tripletCount);
    if (m_calcFeed && m_calcEngine)
        m_calcEngine->onInputSamples(timestamp, m_uuid, DATA_TRIPLETS, 1000, triplets,
                                     tripletCount, this);

    m_averageInput = AnalogScaling::averageInput(inputSum, inputs);
    // inputs is at least 1 because n < 2 was refused above. The mean is cut towards zero, so -7.8
    // becomes -7.
    const auto average = static_cast<int16_t>(std::trunc(double(blockSum) / double(inputs)));
    // The sampling period is a triplet's (ten inputs) unless every input is stored: the block
    // ends after its inputs, not after as many triplets.
    const uint64_t inputPeriod = m_dataType == DATA_SINGLE_COUNTS ? samplingPeriod : samplingPeriod / kGroup;
    // With a triplet period of 1000 and 25 inputs, one input takes 100 and the block ends 2500
    // after its timestamp.
    testCountTrigger(m_counts, average, timestamp + uint64_t(inputs) * inputPeriod);
    finishCountBlock(m_counts, average, minMaxChanged);
}
