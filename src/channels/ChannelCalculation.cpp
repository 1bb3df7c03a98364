/*
 * Processes blocks of calculated float values in place. processSampleBlock subtracts the zero
 * offset, follows the extremes, widens a volume range, feeds recorder and chart, tests the trigger
 * and finally marks values outside the range. m_previousAverage links the blocks: it holds the
 * last average without the zero offset, and both the trigger test and setZero work from it.
 * m_mutex guards this state against the setters, which may be called between blocks.
 */
#include "channels/ChannelCalculation.h"

#include "app/ChartViewHandling.h"
#include "channels/AbstractUnit.h"
#include "channels/SensorDevice.h"
#include "inputs/VADCEnums.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementWriter.h"

#include <QJsonObject>

#include <cmath>
#include <cstring>

namespace {
// Plus and minus this value stand for over and under range in m_currentValue, m_minimum and
// m_maximum, in place of a reading.
constexpr double kMaxDouble = std::numeric_limits<double>::max();
constexpr float kZeroLimitFactor = 0.02f;
constexpr double kAutoRangeLimit = 1e6;
} // namespace

ChannelCalculation::ChannelCalculation(SensorDevice *device, int channelIndex,
                                       channelFormatType formatType, channelDataType dataType)
    : AbstractChannel(device, channelIndex, formatType, dataType, false, device)
{
    const QJsonObject config = device ? device->channelConfig(channelIndex).toObject()
                                      : QJsonObject();
    m_description = config.value(QLatin1String("description")).toString();
    m_enabled = config.value(QLatin1String("IOENable")).toBool(false);
}

// The values arrive already in the sensor unit, so there is no input signal to scale.
void ChannelCalculation::setInputRange(int32_t, int32_t, int32_t) {}

void ChannelCalculation::armTrigger(int slope, float level)
{
    QMutexLocker lock(&m_mutex);
    // processSampleBlock knows the rising and the falling edge; any other slope leaves the trigger
    // armed without firing.
    m_triggerState = slope;
    m_triggerArmed = true;
    m_triggerLevel = level;
}

void ChannelCalculation::resetMinMax()
{
    QMutexLocker lock(&m_mutex);
    m_minSample = m_maxSample = m_previousAverage;
    m_minimum = m_maximum = static_cast<double>(m_previousAverage);
}

void ChannelCalculation::setZero()
{
    QMutexLocker lock(&m_mutex);
    const double p = static_cast<double>(m_previousAverage);
    // Only an average within about 2 % of full scale is accepted as zero: with a full scale of
    // 100, 1.5 is taken and 3 leaves the old offset in force. The average is free of the offset,
    // so a second call replaces the offset instead of adding to it.
    const double limit = m_fullScale * static_cast<double>(kZeroLimitFactor);
    if (p <= limit && p >= -limit) {
        m_zeroOffset = p;
        m_zeroOffsetSample = m_previousAverage;
    }
}

void ChannelCalculation::clearZero()
{
    QMutexLocker lock(&m_mutex);
    m_zeroOffset = 0.0;
    m_zeroOffsetSample = 0.0f;
}

void ChannelCalculation::processSampleBlock(uint64_t timestamp, uint32_t, uint16_t dataType,
                                            uint16_t byteCount, void *samples)
{
    QMutexLocker lock(&m_mutex);
    if (!m_enabled)
        return;
    const uint32_t n = byteCount / 4;
    if (n == 0 || samples == nullptr)
        return;

    auto *bytes = static_cast<unsigned char *>(samples);
    const bool volume = m_unit->quantity() == VADCEnums::VOLUME;
    float sum = 0.0f;
    bool hasNan = false;
    bool minMaxChanged = false;
    for (uint32_t i = 0; i < n; ++i) {
        float x;
        std::memcpy(&x, bytes + 4 * i, 4);
        // The sum is taken before the offset is subtracted, which keeps the average raw for
        // setZero.
        if (std::isnan(x))
            hasNan = true;
        else
            sum += x;
        x -= m_zeroOffsetSample;
        std::memcpy(bytes + 4 * i, &x, 4);
        // Comparisons with NaN are false, so a NaN sample changes neither the extremes nor the
        // range below.
        if (x > m_maxSample) {
            m_maxSample = x;
            minMaxChanged = true;
        }
        if (x < m_minSample) {
            m_minSample = x;
            minMaxChanged = true;
        }
        // Each sample widens the range by at most one factor of ten. In a range of 0 to 10, a
        // first value of 500 gives 0 to 100 and a second one 0 to 1000. Widening ends once either
        // limit has reached a magnitude of 1e6.
        if (volume && m_rangeMax < kAutoRangeLimit && m_rangeMin > -kAutoRangeLimit) {
            const double v = x;
            const bool above = v > m_rangeMax;
            const bool below = v < m_rangeMin;
            if (m_rangeMin > 0.0) {
                // Scaling a positive minimum by ten would move it away from the value; widen
                // only the end that was crossed.
                if (above)
                    m_rangeMax *= 10.0;
                else if (below)
                    m_rangeMin /= 10.0;
                if (above || below)
                    m_fullScale = m_rangeMax;
            } else if (above || below) {
                // Both ends grow together, so -10 to 10 becomes -100 to 100, and a minimum of 0
                // stays 0.
                m_rangeMin *= 10.0;
                m_rangeMax *= 10.0;
                m_fullScale = m_rangeMax;
            }
        }
    }
    const uint32_t samplingPeriod = static_cast<uint32_t>(m_samplingPeriod);
    const auto blockType = static_cast<channelDataType>(dataType);
    if (m_recorder)
        m_recorder->addData(timestamp, m_uuid, FORMAT_CALCULATION, blockType, samplingPeriod,
                            samples, n);
    if (m_chart)
        m_chart->writeDataToChartView(timestamp, m_uuid, FORMAT_CALCULATION, blockType,
                                      samplingPeriod, samples, n);

    const float average = sum / static_cast<float>(n);
    const float v = average - m_zeroOffsetSample;
    // kNoBlock means that no block has come yet, so there is no earlier average from which a
    // crossing could start.
    if (m_triggerArmed && m_previousAverage != kNoBlock) {
        // Both compared values carry the zero offset, like the level the user gives.
        const float p = m_previousAverage - m_zeroOffsetSample;
        const float level = m_triggerLevel;
        bool fire = false;
        // The two averages must lie strictly on opposite sides of the level: 4 followed by 6 is a
        // rising crossing of 5.
        if (m_triggerState == MeasurementEnums::RISING_EDGE)
            fire = level < v && p < level;
        else if (m_triggerState == MeasurementEnums::FALLING_EDGE)
            fire = v < level && level < p;
        if (fire)
            fireTrigger(timestamp + uint64_t(n) * samplingPeriod);
    }
    // Stored only after the trigger test, which needs the average of the block before.
    m_previousAverage = average;
    m_currentValue = static_cast<double>(v);
    if (minMaxChanged) {
        m_minimum = static_cast<double>(m_minSample);
        m_maximum = static_cast<double>(m_maxSample);
    }
    if (hasNan) {
        m_currentValue = m_minimum = m_maximum = std::nan("");
        return;
    }
    // For a range of 0 to 100 the margin is 5: 104 is kept as a value, 106 becomes kMaxDouble and
    // -6 becomes -kMaxDouble. The limits already include any widening done in this block.
    const double e = (m_rangeMax - m_rangeMin) * 0.05;
    const double upper = m_rangeMax + e;
    const double lower = m_rangeMin - e;
    for (double *value : {&m_currentValue, &m_maximum, &m_minimum}) {
        if (*value > upper)
            *value = kMaxDouble;
        else if (*value < lower)
            *value = -kMaxDouble;
    }
}
