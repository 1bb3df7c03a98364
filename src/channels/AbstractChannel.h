#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>

class AbstractUnit;
class CalculationChannelManager;
class ChartViewHandling;
class MeasurementWriter;
class SensorDevice;
namespace util {
class ValueFilter;
}

// Base of every measuring channel. Turns the co-processor's sample blocks into counts on the
// channel count scale (-20000 at the range minimum, +20000 at the maximum; single-precision
// values for calculated channels), hands them to the recorder, the live chart and the formula
// engine, and keeps current value, minimum, maximum, zero and trigger.
//
// Threads: lives on the GUI thread. The recorder calls setRecorder, setDataType, armTrigger and
// disarmTrigger from its own thread; the channel mutex serialises those against block
// processing, which holds it for the whole block (consumers included). Plain getters read
// without it. Lock order with the formula engine: this mutex before the engine's (a block
// feeds the engine while holding it); the engine never takes a channel's mutex while holding
// its own.
class AbstractChannel : public QObject
{
    Q_OBJECT
public:
    enum channelFormatType : int32_t {
        FORMAT_CAN_SENSOR = 0,
        FORMAT_CALCULATION = 4,
        FORMAT_ANALOG = 6,
        FORMAT_AUX = 7
    };
    enum channelDataType : int32_t {
        DATA_SINGLE_COUNTS = 0,
        DATA_TRIPLETS = 1,
        DATA_FLOAT = 6
    };

    // Blocks whose samples, once expanded for the consumers, would exceed this are refused.
    static constexpr uint32_t kMaxExpandedSamples = 65536;

    AbstractChannel(SensorDevice *device, int channelIndex, channelFormatType formatType,
                    channelDataType dataType, bool fast, QObject *parent);
    ~AbstractChannel() override;

    virtual void processSampleBlock(uint64_t timestamp, uint32_t period, uint16_t dataType,
                                    uint16_t byteCount, void *samples) = 0;
    virtual void armTrigger(int slope, float level) = 0;
    virtual void resetMinMax() = 0;
    virtual void setZero() = 0;
    virtual void setInputRange(int32_t signalType, int32_t min, int32_t max) = 0;

    QUuid uuid() const { return m_uuid; }
    channelFormatType formatType() const { return m_formatType; }
    channelDataType dataType() const { return m_dataType; }
    void setDataType(channelDataType v);
    SensorDevice *sensorDevice() const { return m_sensor; }
    int channelIndex() const { return m_channelIndex; }

    QString name() const { return m_name; }
    void setName(const QString &v) { m_name = v; }
    QString description() const { return m_description; }
    void setDescription(const QString &v) { m_description = v; }
    QString serialLabel() const { return m_serialLabel; }
    QString colour() const { return m_colour; }
    void setColour(const QString &v) { m_colour = v; }

    QString quantityName() const { return m_quantityText; }
    int quantity() const;
    int defaultUnitType() const;
    int currentUnitType() const;
    void setUnitQuantity(int quantity, const QString &customUnit);
    QString unitName() const;
    double toDisplayUnit(double v) const;
    // A value given in the unit named unit into the unit the sensor delivers, and the other
    // way; false, the value unchanged, for a unit this channel never shows its values in.
    bool fromUnit(const QString &unit, double &value) const;
    bool toUnit(const QString &unit, double &value) const;

    double rangeMin() const { return m_rangeMin; }
    double rangeMax() const { return m_rangeMax; }
    double fullScale() const { return m_fullScale; }
    void setRangeMin(double v);
    void setRangeMax(double v);
    void setFullScale(double v);
    QString rangeMinText() const;
    QString rangeMaxText() const;
    QString fullScaleText() const;

    double currentValue() const { return m_currentValue; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double unzeroedValue() const { return m_unzeroedValue; }
    double displayValue() const;
    double displayMin() const;
    double displayMax() const;

    int decimalPlaces() const { return m_decimalPlaces; }
    void setDecimalPlaces(int v) { m_decimalPlaces = v; }
    void updateDecimalPlaces();

    int32_t samplingPeriod() const { return m_samplingPeriod; }
    void setSamplingPeriod(int32_t v) { m_samplingPeriod = v; }
    double zeroOffset() const { return m_zeroOffset; }

    bool isIoEnabled() const { return m_enabled; }
    void setIoEnabled(bool v) { m_enabled = v; }
    bool isInErr() const { return m_inError; }
    void setInErr(bool v);
    bool isFastChannel() const { return m_fast; }
    void setFastChannel(bool v) { m_fast = v; }

    bool isVadcChannel() const { return m_converter; }
    void setVadcChannel(bool v) { m_converter = v; }
    void setVadcSignalClass(int input);
    void setVadcInputSignal(int configuration);
    int vadcSignalClass() const { return m_converterInput; }
    int vadcInputSignal() const { return m_converterConfiguration; }
    int16_t correctVadcSample(int16_t count) const;

    void clearMinMax();
    void updateDisplayFilter();
    void filterValue(double &v);

    void setRecorder(MeasurementWriter *writer);
    void disarmTrigger();
    int triggerState() const { return m_triggerState; }
    bool isTriggerArmed() const { return m_triggerArmed; }
    void setChartSink(ChartViewHandling *chart);
    void setCalcSink(CalculationChannelManager *engine);
    void setCalcFeedEnabled(bool on);
    CalculationChannelManager *calcSink() const { return m_calcEngine; }

protected:
    // State of the integer-count kinds; the minimum and maximum start inverted so that the first
    // sample replaces both, and 32767 as previous average means "no block yet".
    struct CountState
    {
        int16_t minCount = 32767;
        int16_t maxCount = -32768;
        int16_t triggerLevelCount = 0;
        int16_t previousAverage = 32767;
        int16_t zeroOffsetCount = 0;
    };

    // Count of a value on this channel's scale, in double precision.
    double countOf(double value) const;
    // Truncates toward zero and saturates at the ends of the 16-bit range (NaN gives 32767).
    static int16_t saturatingCount(double count);
    static int16_t add16(int16_t a, int16_t b);

    void armCountTrigger(CountState &s, int slope, float level);
    void resetCountMinMax(CountState &s);
    void setCountZero(CountState &s);
    // Trigger test of one block: average count without zero offset, time of the block's end.
    void testCountTrigger(const CountState &s, int16_t average, uint64_t endTime);
    // Stores average and values after a block; minimum and maximum when they changed.
    void finishCountBlock(CountState &s, int16_t average, bool minMaxChanged);
    void fireTrigger(uint64_t endTime);
    // A block of period 300000 reaches the chart as 300 copies of its first sample.
    void writeSlowBlockToChart(uint64_t timestamp, uint16_t blockDataType, int16_t first);

    mutable QMutex m_mutex;
    SensorDevice *m_sensor;
    double m_currentValue;
    double m_minimum;
    double m_maximum;
    util::ValueFilter *m_filter;
    AbstractUnit *m_unit;
    int32_t m_channelIndex;
    double m_rangeMin = 0.0;
    double m_rangeMax = 0.0;
    double m_fullScale = 0.0;
    double m_zeroOffset = 0.0;
    double m_unzeroedValue;
    int32_t m_samplingPeriod = 0;
    QUuid m_uuid;
    channelFormatType m_formatType;
    channelDataType m_dataType;
    QString m_quantityText;
    QString m_name;
    QString m_colour;
    QString m_description;
    QString m_serialLabel;
    int32_t m_decimalPlaces = 0;
    bool m_enabled = true;
    bool m_inError = false;
    MeasurementWriter *m_recorder = nullptr;
    int32_t m_triggerState = 2;
    bool m_triggerArmed = false;
    bool m_fast;
    bool m_converter = false;
    bool m_dropNextBlock = true;
    int32_t m_converterInput = 5;
    int32_t m_converterConfiguration = 9;
    ChartViewHandling *m_chart = nullptr;
    bool m_calcFeed = false;
    CalculationChannelManager *m_calcEngine = nullptr;
};
