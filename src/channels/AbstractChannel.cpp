/*
 * Keeps the state that the kinds of measuring channel share and does the arithmetic on their
 * sample counts. The constructor reads range, full scale, unit and sampling period from the
 * sensor's configuration. A derived class processes a block by testing the trigger first and then
 * calling finishCountBlock, because the test needs the average of the block before. Converter
 * samples can be rescaled through correctVadcSample. Setters that can collide with a block take
 * the channel mutex, while the block helpers take no lock and rely on their caller holding it.
 */
#include "channels/AbstractChannel.h"

#include "Util/Common/ValueFilter.h"
#include "Util/Common/ValueUtils.h"
#include "app/ChartViewHandling.h"
#include "app/DataFiletring.h"
#include "channels/AbstractUnit.h"
#include "channels/ChannelColourPool.h"
#include "channels/SensorDevice.h"
#include "channels/UnitManager.h"
#include "inputs/VADCEnums.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementWriter.h"

#include <QJsonObject>
#include <QMetaObject>

#include <array>
#include <cmath>
#include <limits>

namespace {
constexpr double kMaxDouble = std::numeric_limits<double>::max();
// The zero may only be taken within 2 % of full scale; the factor is single precision.
constexpr float kZeroLimitFactor = 0.02f;
// This period equals the number of copies times the spacing of 1000 that writeSlowBlockToChart
// passes on (300 * 1000 = 300000), so the three numbers have to change together.
constexpr uint32_t kSlowBlockPeriod = 300000;
constexpr int kSlowBlockCopies = 300;

// NaN and the two extremes stand for "no usable number". They skip the unit conversion, which
// could turn an extreme into an ordinary-looking value or infinity. The comparisons also catch
// both infinities.
bool isShownAsIs(double v)
{
    return std::isnan(v) || v >= kMaxDouble || v <= -kMaxDouble;
}
} // namespace

AbstractChannel::AbstractChannel(SensorDevice *device, int channelIndex,
                                 channelFormatType formatType, channelDataType dataType, bool fast,
                                 QObject *parent)
    : QObject(parent)
    , m_sensor(device)
    , m_currentValue(std::nan(""))
    , m_minimum(std::nan(""))
    , m_maximum(std::nan(""))
    , m_filter(nullptr)
    , m_unit(nullptr)
    , m_channelIndex(channelIndex)
    , m_unzeroedValue(std::nan(""))
    , m_uuid(QUuid::createUuid())
    , m_formatType(formatType)
    , m_dataType(dataType)
    , m_fast(fast)
{
    // Being a function-local static, the registration runs once, at the first channel. Qt needs
    // the type name to carry such an argument through a queued connection.
    static const int uint64Type = qRegisterMetaType<uint64_t>("uint64_t");
    Q_UNUSED(uint64Type);

    const QJsonObject config = device ? device->channelConfig(channelIndex).toObject()
                                      : QJsonObject();
    // Without a device the configuration is empty, so every number read here falls back to 0 and
    // every text to an empty string.
    m_rangeMin = config.value(QLatin1String("minValue")).toDouble(0.0);
    m_rangeMax = config.value(QLatin1String("maxValue")).toDouble(0.0);
    m_fullScale = config.value(QLatin1String("fullScale")).toDouble(0.0);
    m_quantityText = config.value(QLatin1String("quantity")).toString();
    const double period = config.value(QLatin1String("minSamplingPeriod")).toDouble(0.0);
    // Converting a double that does not fit into int32_t is undefined behaviour, so NaN, infinity
    // and too large periods become 0 first. A fraction is cut off: 250.7 gives 250.
    m_samplingPeriod = (std::isfinite(period) && std::fabs(period) < 2147483647.0)
                           ? static_cast<int32_t>(period)
                           : 0;
    const QString customUnit = config.value(QLatin1String("customUnit")).toString();
    m_unit = UnitManager::createUnit(UnitManager::quantityFromName(m_quantityText), 0, 0,
                                     customUnit, this);
    if (device && device->serialNumber() != 0) {
        m_description = QStringLiteral("S/N ") + QString::number(device->serialNumber());
        m_serialLabel = m_description;
    }
    m_colour = ChannelColourPool::take();
    m_enabled = true;
    m_filter = new util::ValueFilter(DataFiletring::filterDepth(), this);
    // Has to come after both the full scale and the unit are set, since it converts the one with
    // the other.
    updateDecimalPlaces();
}

AbstractChannel::~AbstractChannel()
{
    ChannelColourPool::release(m_colour);
}

void AbstractChannel::setDataType(channelDataType v)
{
    QMutexLocker lock(&m_mutex);
    m_dataType = v;
    // For this format the period follows from the data type: DATA_SINGLE_COUNTS (0) gives 100, any
    // other type 1000. Other formats keep the period they have.
    if (m_formatType == FORMAT_AUX)
        m_samplingPeriod = v != 0 ? 1000 : 100;
}

int AbstractChannel::quantity() const { return m_unit->quantity(); }
int AbstractChannel::defaultUnitType() const { return m_unit->defaultUnitType(); }
int AbstractChannel::currentUnitType() const { return m_unit->currentUnitType(); }

void AbstractChannel::setUnitQuantity(int quantity, const QString &customUnit)
{
    QMutexLocker lock(&m_mutex);
    // Deferred deletion keeps the old unit alive until the event loop runs again, so a call still
    // under way in it does not lose its object.
    m_unit->deleteLater();
    m_unit = UnitManager::createUnit(quantity, 0, 0, customUnit, this);
}

QString AbstractChannel::unitName() const { return m_unit->unitName(); }
double AbstractChannel::toDisplayUnit(double v) const { return m_unit->convert(v); }

bool AbstractChannel::fromUnit(const QString &unit, double &value) const
{
    return m_unit->fromNamedUnit(unit, value);
}

bool AbstractChannel::toUnit(const QString &unit, double &value) const
{
    return m_unit->toNamedUnit(unit, value);
}

void AbstractChannel::setRangeMin(double v)
{
    QMutexLocker lock(&m_mutex);
    m_rangeMin = v;
}

void AbstractChannel::setRangeMax(double v)
{
    QMutexLocker lock(&m_mutex);
    m_rangeMax = v;
}

void AbstractChannel::setFullScale(double v)
{
    QMutexLocker lock(&m_mutex);
    m_fullScale = v;
    updateDecimalPlaces();
}

QString AbstractChannel::rangeMinText() const
{
    return QString::number(toDisplayUnit(m_rangeMin), 'f', m_decimalPlaces);
}

QString AbstractChannel::rangeMaxText() const
{
    return QString::number(toDisplayUnit(m_rangeMax), 'f', m_decimalPlaces);
}

QString AbstractChannel::fullScaleText() const
{
    return QString::number(toDisplayUnit(m_fullScale), 'f', m_decimalPlaces);
}

double AbstractChannel::displayValue() const
{
    return isShownAsIs(m_currentValue) ? m_currentValue : toDisplayUnit(m_currentValue);
}

double AbstractChannel::displayMin() const
{
    return isShownAsIs(m_minimum) ? m_minimum : toDisplayUnit(m_minimum);
}

double AbstractChannel::displayMax() const
{
    return isShownAsIs(m_maximum) ? m_maximum : toDisplayUnit(m_maximum);
}

// Gives the shown full scale about five significant digits: 5 gets four places (5.0000), 250 gets
// two (250.00), 10000 none. Negative values land in the first branch, and NaN, failing each
// comparison, gets 0 places. It must not lock the mutex, because setFullScale calls it with the
// non-recursive mutex held.
void AbstractChannel::updateDecimalPlaces()
{
    const double x = toDisplayUnit(m_fullScale);
    if (x < 10)
        m_decimalPlaces = 4;
    else if (x < 100)
        m_decimalPlaces = 3;
    else if (x < 1000)
        m_decimalPlaces = 2;
    else if (x < 10000)
        m_decimalPlaces = 1;
    else
        m_decimalPlaces = 0;
}

void AbstractChannel::setInErr(bool v)
{
    QMutexLocker lock(&m_mutex);
    m_inError = v;
}

// Choosing an input class also resets the configured signal to that class's default. For 48 V, 4 A
// and 20 mA this is the bipolar signal, which correctVadcSample passes through unchanged. An
// unknown input is stored but leaves the configuration alone.
void AbstractChannel::setVadcSignalClass(int input)
{
    using namespace VADCEnums;
    m_converterInput = input;
    switch (input) {
    case SIGNAL_INPUT_5kHz: m_converterConfiguration = SIGNAL_CONFIGURED_0_5kHz; break;
    case SIGNAL_INPUT_48V: m_converterConfiguration = SIGNAL_CONFIGURED_MINUS48_48V; break;
    case SIGNAL_INPUT_4A: m_converterConfiguration = SIGNAL_CONFIGURED_MINUS4_4A; break;
    case SIGNAL_INPUT_20mA: m_converterConfiguration = SIGNAL_CONFIGURED_MINUS20_20mA; break;
    case SIGNAL_INPUT_All: m_converterConfiguration = SIGNAL_CONFIGURED_None; break;
    case SIGNAL_INPUT_UNIT_MAX: m_converterConfiguration = SIGNAL_CONFIGURED_MAX; break;
    default: break;
    }
}

// The reverse of setVadcSignalClass: the configured signal determines the input class, so that the
// pair tested in correctVadcSample matches. Channels of other formats store the configuration but
// keep their class, as does a configuration not listed here.
void AbstractChannel::setVadcInputSignal(int configuration)
{
    using namespace VADCEnums;
    m_converterConfiguration = configuration;
    if (m_formatType != FORMAT_ANALOG)
        return;
    switch (configuration) {
    case SIGNAL_CONFIGURED_0_20mA: case SIGNAL_CONFIGURED_4_20mA:
    case SIGNAL_CONFIGURED_MINUS20_20mA:
        m_converterInput = SIGNAL_INPUT_20mA;
        break;
    case SIGNAL_CONFIGURED_0_48V: case SIGNAL_CONFIGURED_MINUS48_48V:
        m_converterInput = SIGNAL_INPUT_48V;
        break;
    case SIGNAL_CONFIGURED_0_4A: case SIGNAL_CONFIGURED_MINUS4_4A:
        m_converterInput = SIGNAL_INPUT_4A;
        break;
    case SIGNAL_CONFIGURED_0_5kHz: m_converterInput = SIGNAL_INPUT_5kHz; break;
    case SIGNAL_CONFIGURED_None: m_converterInput = SIGNAL_INPUT_All; break;
    default: break;
    }
}

int16_t AbstractChannel::correctVadcSample(int16_t count) const
{
    using namespace VADCEnums;
    // The arithmetic needs 32 bits: a count of 32767 doubled and shifted gives 45534, which no
    // int16_t holds.
    int32_t s = count;
    if ((m_converterInput == SIGNAL_INPUT_4A && m_converterConfiguration == SIGNAL_CONFIGURED_0_4A)
        || (m_converterInput == SIGNAL_INPUT_20mA
            && m_converterConfiguration == SIGNAL_CONFIGURED_0_20mA)
        || (m_converterInput == SIGNAL_INPUT_48V
            && m_converterConfiguration == SIGNAL_CONFIGURED_0_48V)) {
        // Stretches the positive half of the bipolar scale over the whole channel scale. For 0 to
        // 4 A, 0 A arrives as 0 and becomes -20000, 2 A arrives as 10000 and becomes 0, and 4 A
        // stays at 20000.
        s = 2 * s - 20000;
    } else if (m_converterInput == SIGNAL_INPUT_20mA
               && m_converterConfiguration == SIGNAL_CONFIGURED_4_20mA) {
        // The converter counts 1000 per mA on its bipolar scale; 4 mA maps to -20000 and
        // 20 mA to +20000 on the channel's scale.
        s = (5 * s) / 2 - 30000;
    } else {
        return count;
    }
    // Leaves 10 % of headroom beyond either end of the scale. A 4 to 20 mA input reading 0 mA
    // works out at -30000 and is returned as -22000.
    if (s > 22000)
        s = 22000;
    if (s < -22000)
        s = -22000;
    return static_cast<int16_t>(s);
}

// Clears only the values. The counts in a CountState stay, so finishCountBlock fills minimum and
// maximum from them again when a block reports a change.
void AbstractChannel::clearMinMax()
{
    QMutexLocker lock(&m_mutex);
    m_currentValue = m_minimum = m_maximum = std::nan("");
}

void AbstractChannel::updateDisplayFilter()
{
    QMutexLocker lock(&m_mutex);
    m_filter->setSize(DataFiletring::filterDepth());
}

void AbstractChannel::filterValue(double &v)
{
    m_filter->filter(v);
}

void AbstractChannel::setRecorder(MeasurementWriter *writer)
{
    QMutexLocker lock(&m_mutex);
    m_recorder = writer;
}

void AbstractChannel::disarmTrigger()
{
    QMutexLocker lock(&m_mutex);
    if (m_triggerArmed) {
        m_triggerState = MeasurementEnums::EDGE_UNKNOWN;
        m_triggerArmed = false;
    }
}

void AbstractChannel::setChartSink(ChartViewHandling *chart)
{
    QMutexLocker lock(&m_mutex);
    m_chart = chart;
}

void AbstractChannel::setCalcSink(CalculationChannelManager *engine)
{
    QMutexLocker lock(&m_mutex);
    m_calcEngine = engine;
}

void AbstractChannel::setCalcFeedEnabled(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_calcFeed = on;
}

// Linear and not limited: over a range of 0 to 10, 2.5 gives 0.25 * 40000 - 20000 = -10000. An
// inverted range works too, 10 to 0 giving +10000 for the same value. Equal range ends divide by
// zero, and the resulting NaN or infinity is left to saturatingCount.
double AbstractChannel::countOf(double value) const
{
    return (value - m_rangeMin) / (m_rangeMax - m_rangeMin) * 40000.0 - 20000.0;
}

int16_t AbstractChannel::saturatingCount(double count)
{
    if (std::isnan(count))
        return 32767;
    // Both limits are tested before the cast, because casting a double outside the target range is
    // undefined behaviour.
    if (count >= 32767.0)
        return 32767;
    if (count <= -32768.0)
        return -32768;
    return static_cast<int16_t>(std::trunc(count));
}

// Wraps modulo 65536 instead of saturating: 30000 + 10000 gives -25536.
int16_t AbstractChannel::add16(int16_t a, int16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a)
                                                      + static_cast<uint16_t>(b)));
}

void AbstractChannel::armCountTrigger(CountState &s, int slope, float level)
{
    QMutexLocker lock(&m_mutex);
    m_triggerState = slope;
    m_triggerArmed = true;
    // A level beyond the 16-bit range saturates to an end that no count can pass, so such a
    // trigger stays armed without firing. The same holds for NaN, which becomes 32767.
    s.triggerLevelCount = saturatingCount(countOf(static_cast<double>(level)));
}

void AbstractChannel::resetCountMinMax(CountState &s)
{
    QMutexLocker lock(&m_mutex);
    if (s.previousAverage == 32767) {
        // No block yet: start inverted again, or 32767 as maximum would never be exceeded.
        s.minCount = 32767;
        s.maxCount = -32768;
    } else {
        s.minCount = s.maxCount = s.previousAverage;
    }
    m_minimum = m_maximum = util::rawCountToValue(s.previousAverage, m_rangeMin, m_rangeMax);
}

// Works from the unzeroed value, so taking the zero again replaces the offset instead of adding to
// it. NaN, the state before the first block, is refused. With range 0 to 16 and full scale 16 the
// limit is about 0.32; a reading of 0.25 is accepted and gives -20000 - (-19375) = -625 counts.
// The shown value follows with the next block.
void AbstractChannel::setCountZero(CountState &s)
{
    QMutexLocker lock(&m_mutex);
    const double u = m_unzeroedValue;
    const double limit = m_fullScale * static_cast<double>(kZeroLimitFactor);
    if (std::isnan(u) || u > limit || u < -limit)
        return;
    m_zeroOffset = u;
    s.zeroOffsetCount = saturatingCount(countOf(0.0) - countOf(u));
}

// Must run before finishCountBlock, which overwrites the previous average compared here. The first
// block cannot fire, since 32767 marks a missing predecessor. To fire, the level has to lie
// strictly between the two averages.
void AbstractChannel::testCountTrigger(const CountState &s, int16_t average, uint64_t endTime)
{
    if (!m_triggerArmed)
        return;
    // The level is given in the values the user sees, so both averages carry the zero offset.
    const int16_t v = add16(average, s.zeroOffsetCount);
    const bool hasPrevious = s.previousAverage != 32767;
    const int16_t p = hasPrevious ? add16(s.previousAverage, s.zeroOffsetCount) : int16_t(32767);
    const int16_t level = s.triggerLevelCount;
    // The slope is the shown value's: over an inverted range (start above end) the counts fall
    // while the values rise.
    if (m_triggerState != MeasurementEnums::RISING_EDGE && m_triggerState != MeasurementEnums::FALLING_EDGE)
        return;
    // True for a rising edge on a normal range and for a falling edge on an inverted one. Over 10
    // to 0, values rising from 2 to 3 are counts falling from 12000 to 8000, so a rising trigger
    // at 2.5 (count 10000) fires through the second comparison.
    const bool countsRise = (m_triggerState == MeasurementEnums::RISING_EDGE) == (m_rangeMin <= m_rangeMax);
    const bool fire = hasPrevious && (countsRise ? p < level && level < v : v < level && level < p);
    if (fire)
        fireTrigger(endTime);
}

void AbstractChannel::fireTrigger(uint64_t endTime)
{
    // Disarming first makes the trigger fire once per arming. The recorder is then called with the
    // channel mutex held, so it must not call this channel's locking setters from within that
    // call.
    m_triggerState = MeasurementEnums::EDGE_UNKNOWN;
    m_triggerArmed = false;
    if (m_recorder)
        m_recorder->triggerFired(endTime);
}

void AbstractChannel::finishCountBlock(CountState &s, int16_t average, bool minMaxChanged)
{
    s.previousAverage = average;
    // The current value carries the zero offset, while m_unzeroedValue leaves it out so that
    // setCountZero can measure from it.
    m_currentValue = util::rawCountToValue(add16(average, s.zeroOffsetCount), m_rangeMin,
                                           m_rangeMax);
    m_unzeroedValue = util::rawCountToValue(average, m_rangeMin, m_rangeMax);
    if (minMaxChanged) {
        m_minimum = util::rawCountToValue(s.minCount, m_rangeMin, m_rangeMax);
        m_maximum = util::rawCountToValue(s.maxCount, m_rangeMin, m_rangeMax);
    }
}

void AbstractChannel::writeSlowBlockToChart(uint64_t timestamp, uint16_t blockDataType,
                                            int16_t first)
{
    std::array<int16_t, kSlowBlockCopies> copies;
    copies.fill(first);
    // The chart must be set, as no null test is made here. The block is placed 300000 before the
    // timestamp, which therefore has to be at least that large, or the unsigned subtraction wraps.
    // The copies live on the stack, so the pointer is valid only during this call.
    m_chart->writeDataToChartView(timestamp - kSlowBlockPeriod, m_uuid, m_formatType,
                                  static_cast<channelDataType>(blockDataType), 1000,
                                  copies.data(), copies.size());
}
