/*
 * Feeds hand-made sample blocks into the channel classes and checks what comes out: scaled counts,
 * statistics, zero offset, triggers, range changes and colours. In most tests a SensorDevice gets
 * a JSON configuration, one of its factory calls builds the channel from it, and feed() passes raw
 * samples to processSampleBlock(). Recorder and Chart stand in for the measurement file and the
 * chart view and keep copies of the blocks they are handed. Count channels share one scale
 * throughout: count -20000 is the range minimum and 20000 the range maximum, so a range of 0 to
 * 100 puts 50 at count 0.
 */
#include "Util/Common/ValueUtils.h"
#include "app/ChartViewHandling.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelCalculation.h"
#include "channels/ChannelColourPool.h"
#include "channels/ChannelVelmor.h"
#include "channels/SensorDevice.h"
#include "inputs/VADCEnums.h"
#include "measurement/MeasurementWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {
// Shown in place of a value that is too far over range; -kMax is its counterpart below the range.
constexpr double kMax = std::numeric_limits<double>::max();

// One captured sink call. Only one of the two vectors is filled: values for calculated channels,
// counts for the others.
struct Block
{
    uint64_t timestamp;
    // Format and data type are kept as plain int so that the tests can compare them with numeric
    // literals.
    int format;
    int dataType;
    uint32_t period;
    std::vector<int16_t> counts;
    std::vector<float> values;
};

// Recording sink that copies every block, so the tests can inspect the samples after the channel
// call has returned. It needs the event loop to receive triggers, because the channel sends them
// through a queued call.
class Recorder : public MeasurementWriter
{
    Q_OBJECT
public:
    std::vector<Block> blocks;
    std::vector<uint64_t> triggers;
    void addData(uint64_t ts, QUuid, AbstractChannel::channelFormatType f,
                 AbstractChannel::channelDataType d, uint32_t p, const void *data,
                 uint64_t count) override
    {
        Block b{ts, f, d, p, {}, {}};
        // The format alone tells how to read the untyped pointer: calculated channels deliver
        // float, the others int16_t. A wrong branch here would reinterpret the sample bytes.
        if (f == AbstractChannel::FORMAT_CALCULATION) {
            const auto *v = static_cast<const float *>(data);
            b.values.assign(v, v + count);
        } else {
            const auto *c = static_cast<const int16_t *>(data);
            b.counts.assign(c, c + count);
        }
        blocks.push_back(b);
    }
public slots:
    void triggerHappen(uint64_t t) override { triggers.push_back(t); }
};

// Chart sink that reads every block as int16_t, whatever the format says. Attach it to count
// channels only; the float blocks of a calculated channel would be misread.
class Chart : public ChartViewHandling
{
    Q_OBJECT
public:
    std::vector<Block> blocks;
    void writeDataToChartView(uint64_t ts, QUuid, AbstractChannel::channelFormatType f,
                              AbstractChannel::channelDataType d, uint32_t p, void *data,
                              uint64_t n) override
    {
        const auto *c = static_cast<const int16_t *>(data);
        blocks.push_back({ts, f, d, p, std::vector<int16_t>(c, c + n), {}});
    }
};

// Smallest configuration the tests share. The period is the channel's own sampling period in
// microseconds, separate from the block period given to feed(); the ratio of the two decides how
// often a CAN sample is repeated.
QJsonObject channelConfig(double lo, double hi, double fs, const QString &quantity,
                          int period = 1000)
{
    return QJsonObject{{"minValue", lo}, {"maxValue", hi}, {"fullScale", fs},
                       {"quantity", quantity}, {"minSamplingPeriod", period}};
}

// Takes the samples by value, which gives the channel a writable buffer that lives for the whole
// call. The length is passed in bytes as uint16_t, so a block must stay below 65536 bytes, for
// example at most 32767 int16_t samples.
template <typename T> void feed(AbstractChannel &ch, std::vector<T> samples, uint32_t period = 10000,
                                uint64_t ts = 1000000, uint16_t dataType = 0)
{
    ch.processSampleBlock(ts, period, dataType, uint16_t(samples.size() * sizeof(T)),
                          samples.data());
}
} // namespace

// Slots ending in _data fill the table for the test of the same name, which then runs once per
// row. QFETCH finds a column by name and needs the exact type given to addColumn.
class TestChannels : public QObject
{
    Q_OBJECT
private slots:
    void analogExample();
    void analogConditioning();
    void auxExample();
    void auxTriplets_data();
    void auxTriplets();
    void zero();
    void trigger_data();
    void trigger();
    void triggerLevelSaturates_data();
    void triggerLevelSaturates();
    void minMax();
    void calculationRanges_data();
    void calculationRanges();
    void calculationNanAndNegative();
    void volumeAutoRange_data();
    void volumeAutoRange();
    void canRepetitionAndZero();
    void canBlocksRefused();
    void converterCorrection_data();
    void converterCorrection();
    void slowBlockToChart();
    void decimalPlaces_data();
    void decimalPlaces();
    void factoriesAndColours();
};

void TestChannels::analogExample()
{
    SensorDevice dev;
    QJsonObject cfg = channelConfig(-100, 100, 100, "pressure");
    cfg.insert("config", QJsonArray{1000, -3000000, 3000000});
    cfg.insert("conditioning0", 0);
    cfg.insert("conditioning1", 0x40000000);
    cfg.insert("conditioning2", 0);
    dev.setChannelConfig(0, cfg);
    // The factory reads the configuration stored for its index, so setChannelConfig() has to come
    // first. The device is the parent of the channel and deletes it.
    ChannelAnalog *ch = dev.createChannelAnalog(0);
    QCOMPARE(ch->scaling().inputMin, -894784853);
    QCOMPARE(ch->scaling().inputMax, 894784853);
    // The clamps lie 10 % of the input span outside each end: the span is 1789569706, a tenth of
    // it 178956970, and 894784853 + 178956970 = 1073741823.
    QCOMPARE(ch->scaling().clampLow, -1073741823);
    QCOMPARE(ch->scaling().clampHigh, 1073741823);
    // The gain maps the input span onto 40000 counts with 32 fractional bits: 40000 * 2^32 /
    // 1789569706 = 96000.
    QCOMPARE(ch->scaling().gain, 96000u);
    Recorder rec;
    ch->setRecorder(&rec);

    const std::vector<int16_t> raw{0, 20000, 32767, -32768, 28, 29, 30, 31};
    feed(*ch, raw); // first block dropped
    QVERIFY(rec.blocks.empty());
    QVERIFY(std::isnan(ch->currentValue()) && std::isnan(ch->minimum()));

    feed(*ch, raw, 10000, 5000);
    QCOMPARE(rec.blocks.size(), size_t(1));
    const auto &c = rec.blocks[0].counts;
    // Raw 0 does not give count 0: it becomes an input slightly below zero, about -22.9 counts,
    // and rounding downwards makes that -23.
    QCOMPARE(c[0], int16_t(-23));
    QCOMPARE(c[1], int16_t(17522));
    // Full-scale raw samples end at the clamps, 24000 counts either side of the middle. The clamp
    // is one unit short of 2^30, so rounding downwards gives 23999 at the top but -24000 at the
    // bottom.
    QCOMPARE(c[2], int16_t(23999));
    QCOMPARE(c[3], int16_t(-24000));
    // The two lowest bits of a raw sample never matter.
    QCOMPARE(c[5], c[4]);
    QCOMPARE(c[7], c[4]);
    QCOMPARE(rec.blocks[0].format, 6);
    QCOMPARE(rec.blocks[0].dataType, 0);
    // The recorded period is the configured sampling period, not the 10000 passed with the block.
    QCOMPARE(rec.blocks[0].period, 1000u);
    QCOMPARE(ch->maximum(), kMax); // 23999 is over range
    QCOMPARE(ch->minimum(), -kMax);

    // Ten samples all at the same count: that count is the current value.
    std::vector<int16_t> flat(10, 20000);
    feed(*ch, flat);
    // In numbers: (17522 + 20000) / 40000 * 200 - 100 = 87.61.
    QCOMPARE(ch->currentValue(), util::rawCountToValue(int16_t(17522), -100.0, 100.0));
}

void TestChannels::analogConditioning()
{
    SensorDevice dev;
    QJsonObject cfg = channelConfig(-100, 100, 100, "pressure");
    cfg.insert("config", QJsonArray{1000, -3000000, 3000000});
    dev.setChannelConfig(0, cfg);
    ChannelAnalog *ch = dev.createChannelAnalog(0);
    // Without coefficients every sample is input 0.
    QCOMPARE(ch->scaling().calibrate(123456), 0);
    // Identity plus one Q30 unit of offset.
    ch->setConditioning(0, 0x40000000, 0x40000000);
    // The second coefficient is the factor, with 0x40000000 standing for 1.0, and the third is
    // added afterwards, so the result is the input moved up by 2^30.
    QCOMPARE(ch->scaling().calibrate(-1022321), 0x40000000 - 1022321);
    ch->setConditioning(0, 0x40000000, 0);
    QCOMPARE(ch->scaling().calibrate(76616), 76616);
    // Equal input range ends give gain 0: every count at the range minimum.
    SensorDevice flatDev;
    QJsonObject flat = cfg;
    // The second and third entries are the input range ends. With both at 5 the span is 0, and the
    // gain calculation must not divide by it.
    flat.insert("config", QJsonArray{1000, 5, 5});
    flatDev.setChannelConfig(0, flat);
    QCOMPARE(flatDev.createChannelAnalog(0)->scaling().count(12345), int16_t(-20000));
}

void TestChannels::auxExample()
{
    SensorDevice dev;
    QJsonObject cfg = channelConfig(0, 100, 100, "pressure", 1000);
    cfg.insert("inputSignalType", 0);
    cfg.insert("minInputSignal", 0);
    cfg.insert("maxInputSignal", 20000);
    cfg.insert("IOENable", true);
    cfg.insert("description", "Aux channel 1");
    cfg.insert("conditioning1", 0x40000000);
    dev.setChannelConfig(0, cfg);
    ChannelAnalogAux *ch = dev.createChannelAnalogAux(0);
    QCOMPARE(ch->description(), QString("Aux channel 1"));
    QCOMPARE(ch->scaling().inputMax, 894784853);
    // Again a tenth of the span beyond each end, but the input range now starts at 0: 894784853 /
    // 10 = 89478485 below it, and 984263338 above.
    QCOMPARE(ch->scaling().clampLow, -89478485);
    QCOMPARE(ch->scaling().clampHigh, 984263338);
    // Half the span of the symmetrical analog example over the same 40000 counts, hence twice its
    // gain.
    QCOMPARE(ch->scaling().gain, 192000u);
    ch->setDataType(AbstractChannel::DATA_SINGLE_COUNTS);
    Recorder rec;
    ch->setRecorder(&rec);
    // The last sample of an auxiliary block is the reference and not a measurement, so four
    // samples give three counts.
    const std::vector<int16_t> block{0, 13304, 26608, 0};
    feed(*ch, block);
    QVERIFY(rec.blocks.empty());
    feed(*ch, block);
    QCOMPARE(rec.blocks.size(), size_t(1));
    // 13304 lies at about 60 % of the input span: 0.6 * 40000 - 20000 = 4000, rounded down to
    // 3999. 26608 would be 120 % and is held at the 110 % clamp, which gives 23999.
    QCOMPARE(rec.blocks[0].counts, (std::vector<int16_t>{-20000, 3999, 23999}));
    QCOMPARE(rec.blocks[0].period, 100u);

    // 0-10 V input range.
    ch->setInputRange(2, 0, 10000000);
    QCOMPARE(ch->scaling().inputMax, 993208229);
    // 40000 * 2^32 / 993208229 is about 172973.5, and the fraction is dropped.
    QCOMPARE(ch->scaling().gain, 172973u);

    // Blocks without an input sample beside the reference are ignored.
    feed(*ch, block); // dropped after the range change
    const size_t before = rec.blocks.size();
    feed(*ch, std::vector<int16_t>{0});
    feed(*ch, std::vector<int16_t>{});
    QCOMPARE(rec.blocks.size(), before);

    // After a range change the next block is dropped and the values read NaN until then.
    ch->setRange(0, 50);
    QVERIFY(std::isnan(ch->currentValue()) && std::isnan(ch->maximum()));
    feed(*ch, block);
    QVERIFY(std::isnan(ch->currentValue()));
    feed(*ch, block);
    QVERIFY(!std::isnan(ch->currentValue()));
}

// A triplet condenses ten input samples. The reference does not count as input, so 21 samples give
// 20 inputs and two triplets, while 10 samples give only 9 inputs and none.
void TestChannels::auxTriplets_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("triplets");
    QTest::newRow("21 samples") << 21 << 2;
    QTest::newRow("16 samples") << 16 << 1;
    QTest::newRow("10 samples") << 10 << 0;
    QTest::newRow("11 samples") << 11 << 1;
}

void TestChannels::auxTriplets()
{
    QFETCH(int, samples);
    QFETCH(int, triplets);
    SensorDevice dev;
    QJsonObject cfg = channelConfig(0, 100, 100, "pressure", 1000);
    cfg.insert("maxInputSignal", 20000);
    cfg.insert("IOENable", true);
    cfg.insert("conditioning1", 0x40000000);
    dev.setChannelConfig(0, cfg);
    ChannelAnalogAux *ch = dev.createChannelAnalogAux(0);
    Recorder rec;
    Chart chart;
    ch->setRecorder(&rec);
    ch->setChartSink(&chart);
    std::vector<int16_t> block(samples, 13304);
    block.back() = 0;    // reference
    block[samples - 2] = 0; // last input lowest: counts for min even outside complete groups
    feed(*ch, block);
    feed(*ch, block, 10000, 0);
    // The sink is called even when the block holds no complete group, as in the row with 10
    // samples; it then gets zero counts.
    QCOMPARE(rec.blocks.size(), size_t(1));
    QCOMPARE(int(rec.blocks[0].counts.size()), 3 * triplets);
    QCOMPARE(int(chart.blocks[0].counts.size()), 3 * triplets);
    QCOMPARE(chart.blocks[0].dataType, 1);
    QCOMPARE(chart.blocks[0].period, 1000u);
    QCOMPARE(ch->minimum(), 0.0); // count -20000 is the range minimum
    // The second count of a triplet is the group minimum. With 11 samples the lowered last input
    // belongs to the only group, so it reads -20000; with 16 or 21 samples the first group holds
    // nothing but 13304 and reads 3999.
    if (triplets)
        QCOMPARE(rec.blocks[0].counts[1], int16_t(samples - 1 > 10 ? 3999 : -20000));
}

// Zeroing is accepted only while the unzeroed value is below 2 % of the full scale; otherwise the
// call leaves the offset as it was.
void TestChannels::zero()
{
    SensorDevice dev;
    dev.setChannelConfig(0, channelConfig(0, 100, 100, "pressure", 10000));
    ChannelVelmor *ch = dev.createChannelVelmor(0);
    ch->setZero(); // no value yet: nothing changes
    QCOMPARE(ch->zeroOffset(), 0.0);
    // Count -19200 is (-19200 + 20000) / 40000 * 100 = 2.0, exactly the limit for full scale 100,
    // and the limit itself is already excluded.
    feed(*ch, std::vector<int16_t>{-19200}); // 2.0: at the 2 % limit, refused
    QCOMPARE(ch->unzeroedValue(), 2.0);
    ch->setZero();
    QCOMPARE(ch->zeroOffset(), 0.0);
    feed(*ch, std::vector<int16_t>{-19400}); // 1.5
    ch->setZero();
    QCOMPARE(ch->zeroOffset(), 1.5);
    // The offset in counts has the opposite sign because it is added to the samples: 1.5 of 100 is
    // 600 of 40000 counts, so -19400 - 600 = -20000, the range minimum.
    QCOMPARE(ch->zeroOffsetCount(), int16_t(-600));
    feed(*ch, std::vector<int16_t>{-19400});
    QCOMPARE(ch->currentValue(), 0.0);
    QCOMPARE(ch->unzeroedValue(), 1.5);

    // Full scale 0 accepts only an unzeroed value of exactly 0.
    SensorDevice dev2;
    dev2.setChannelConfig(0, channelConfig(-100, 100, 0, "pressure", 10000));
    ChannelVelmor *ch2 = dev2.createChannelVelmor(0);
    // One count is 0.005 in this range, which is already too much when 2 % of the full scale is 0.
    feed(*ch2, std::vector<int16_t>{1});
    ch2->setZero();
    QCOMPARE(ch2->zeroOffset(), 0.0);
    QCOMPARE(ch2->zeroOffsetCount(), int16_t(0));
    feed(*ch2, std::vector<int16_t>{0});
    ch2->setZero();
    QCOMPARE(ch2->zeroOffsetCount(), int16_t(0));
}

// A trigger needs a crossing: a block strictly on the near side of the level first, then one
// beyond it. Starting exactly on the level, or being past it from the start, does not fire.
void TestChannels::trigger_data()
{
    QTest::addColumn<int>("kind"); // 0 CAN, 1 calculated
    QTest::addColumn<int>("slope");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<double>("third");
    QTest::addColumn<int>("fired");
    // Range 0 ... 100, level 50 (count 0); values given as counts for CAN, as values for CALC.
    QTest::newRow("CAN rising fires once") << 0 << 0 << -100.0 << 100.0 << -100.0 << 1;
    QTest::newRow("CAN rising from level") << 0 << 0 << 0.0 << 100.0 << 100.0 << 0;
    QTest::newRow("CAN falling") << 0 << 1 << 100.0 << -100.0 << 100.0 << 1;
    QTest::newRow("CAN falling needs previous") << 0 << 1 << -100.0 << -200.0 << -300.0 << 0;
    QTest::newRow("CALC rising") << 1 << 0 << 49.0 << 51.0 << 49.0 << 1;
    QTest::newRow("CALC falling") << 1 << 1 << 51.0 << 49.0 << 51.0 << 1;
    QTest::newRow("CALC strict") << 1 << 0 << 50.0 << 51.0 << 52.0 << 0;
}

void TestChannels::trigger()
{
    QFETCH(int, kind);
    QFETCH(int, slope);
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(double, third);
    QFETCH(int, fired);
    SensorDevice dev;
    QJsonObject cfg = channelConfig(0, 100, 100, "pressure", 1000);
    cfg.insert("IOENable", true);
    dev.setChannelConfig(0, cfg);
    AbstractChannel *ch = kind == 0 ? static_cast<AbstractChannel *>(dev.createChannelVelmor(0))
                                    : dev.createChannelCalculation(0);
    Recorder rec;
    ch->setRecorder(&rec);
    // Arm before the first block: a falling trigger cannot fire on it.
    ch->armTrigger(slope, 50.0f);
    // The state equals the slope while armed, 0 for rising and 1 for falling, and is 2 when
    // nothing is armed.
    QCOMPARE(ch->triggerState(), slope);
    for (double v : {first, second, third}) {
        if (kind == 0)
            feed(*ch, std::vector<int16_t>{int16_t(v), int16_t(v)}, 1000, 7000);
        else
            feed(*ch, std::vector<float>{float(v), float(v)}, 1000, 7000);
    }
    // Fired through a queued call, so only after the event loop ran.
    QVERIFY(rec.triggers.empty());
    if (fired) {
        QTRY_COMPARE(rec.triggers.size(), size_t(1));
        // The reported time is the end of the block that crossed the level: 7000 + 2 samples *
        // 1000 = 9000.
        QCOMPARE(rec.triggers[0], uint64_t(7000 + 2 * (kind == 0 ? 1000 : 1000)));
        QCOMPARE(ch->triggerState(), 2);
        QVERIFY(!ch->isTriggerArmed());
    } else {
        // The event loop has to run before the check; a wrongly fired trigger would otherwise
        // still sit in the queue and go unnoticed.
        QCoreApplication::processEvents();
        QVERIFY(rec.triggers.empty());
        QVERIFY(ch->isTriggerArmed());
        ch->disarmTrigger();
        QCOMPARE(ch->triggerState(), 2);
    }
}

void TestChannels::triggerLevelSaturates_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<int>("count");
    QTest::newRow("middle") << 50.0f << 0;
    QTest::newRow("maximum") << 100.0f << 20000;
    QTest::newRow("just inside") << 131.875f << 32750;
    QTest::newRow("far above") << 1000.0f << 32767;
    QTest::newRow("far below") << -1e30f << -32768;
    QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 32767;
    // NaN ends at the highest count instead of going through an undefined conversion to integer.
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 32767;
}

void TestChannels::triggerLevelSaturates()
{
    QFETCH(float, level);
    QFETCH(int, count);
    SensorDevice dev;
    QJsonObject cfg = channelConfig(0, 100, 100, "pressure");
    cfg.insert("config", QJsonArray{1000, -3000000, 3000000});
    dev.setChannelConfig(0, cfg);
    ChannelAnalog *ch = dev.createChannelAnalog(0);
    ch->armTrigger(0, level);
    QCOMPARE(int(ch->triggerLevelCount()), count);
}

void TestChannels::minMax()
{
    SensorDevice dev;
    dev.setChannelConfig(0, channelConfig(0, 100, 100, "pressure", 1000));
    ChannelVelmor *ch = dev.createChannelVelmor(0);
    ch->resetMinMax();
    QVERIFY(std::isnan(ch->minimum()) && std::isnan(ch->maximum()));
    // A reset before the first block does not stop the tracking afterwards.
    feed(*ch, std::vector<int16_t>{-20000, 20000, 0}, 1000);
    QCOMPARE(ch->minimum(), 0.0);
    QCOMPARE(ch->maximum(), 100.0);
    // The three samples -20000, 20000 and 0 average to count 0, which is 50 in this range, and
    // both extremes restart from there.
    ch->resetMinMax(); // to the last average, count 0
    QCOMPARE(ch->minimum(), 50.0);
    QCOMPARE(ch->maximum(), 50.0);
    // Unlike resetMinMax(), this drops the current value as well.
    ch->clearMinMax();
    QVERIFY(std::isnan(ch->currentValue()));
}

// Values up to 5 % of the span outside the range are still shown as they are, the limits
// themselves included. Anything further out is replaced by plus or minus kMax.
void TestChannels::calculationRanges_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<double>("shown");
    QTest::newRow("105") << 105.0f << 105.0;
    QTest::newRow("105.01 over") << 105.01f << kMax;
    QTest::newRow("-5") << -5.0f << -5.0;
    QTest::newRow("-5.01 under") << -5.01f << -kMax;
}

void TestChannels::calculationRanges()
{
    QFETCH(float, value);
    QFETCH(double, shown);
    SensorDevice dev;
    QJsonObject cfg = channelConfig(0, 100, 100, "pressure", 1000);
    cfg.insert("IOENable", true);
    dev.setChannelConfig(0, cfg);
    ChannelCalculation *ch = dev.createChannelCalculation(0);
    feed(*ch, std::vector<float>{value});
    QCOMPARE(ch->currentValue(), shown);
    QCOMPARE(ch->maximum(), shown);
    QCOMPARE(ch->displayValue(), shown);
}

void TestChannels::calculationNanAndNegative()
{
    SensorDevice dev;
    QJsonObject cfg = channelConfig(-100, 100, 100, "pressure", 1000);
    cfg.insert("IOENable", true);
    dev.setChannelConfig(0, cfg);
    ChannelCalculation *ch = dev.createChannelCalculation(0);
    Recorder rec;
    ch->setRecorder(&rec);
    feed(*ch, std::vector<float>{-3.0f, -1.0f});
    // With all samples negative, the maximum is right only if tracking starts from a sample and
    // not from 0.
    QCOMPARE(ch->maximum(), -1.0);
    QCOMPARE(ch->minimum(), -3.0);
    std::vector<float> withNan{1.0f, std::nanf(""), 3.0f};
    feed(*ch, withNan);
    QVERIFY(std::isnan(ch->currentValue()) && std::isnan(ch->minimum())
            && std::isnan(ch->maximum()));
    // The recorder gets the samples unchanged, NaN included; only the displayed values turn NaN
    // for the block.
    QCOMPARE(rec.blocks.back().values[0], 1.0f);
    QVERIFY(std::isnan(rec.blocks.back().values[1]));
    // The average counts the NaN in n but not in the sum: 4/3, which zero takes.
    ch->setZero();
    // The sum 1 + 3 is divided by all three samples. 1.33 is below 2 % of the full scale 100, so
    // the zero is accepted.
    QCOMPARE(ch->zeroOffset(), double(4.0f / 3.0f));
    feed(*ch, std::vector<float>{4.0f / 3.0f});
    QCOMPARE(ch->currentValue(), 0.0);
    // An empty block changes nothing.
    feed(*ch, std::vector<float>{});
    QCOMPARE(ch->currentValue(), 0.0);
}

// Volume channels widen their range by factors of ten when a value falls outside. An upper end
// grows from 100 to 1000, a lower end of 10 drops to 1 and one of -10 to -100, while a lower end
// of 0 stays.
void TestChannels::volumeAutoRange_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<double>("newLo");
    QTest::addColumn<double>("newHi");
    QTest::newRow("0..100 gets 150") << 0.0 << 100.0 << 150.0f << 1 << 0.0 << 1000.0;
    // The upper end stops at 1e6 although the value 2e6 still lies above it; the eight blocks
    // leave room for several widening steps.
    QTest::newRow("0..100 gets 2e6") << 0.0 << 100.0 << 2e6f << 8 << 0.0 << 1e6;
    // A negative lower end takes the upper end along: both are multiplied by ten, although only
    // the lower one was passed.
    QTest::newRow("-10..100 gets -20") << -10.0 << 100.0 << -20.0f << 1 << -100.0 << 1000.0;
    QTest::newRow("10..100 gets 150") << 10.0 << 100.0 << 150.0f << 1 << 10.0 << 1000.0;
    QTest::newRow("10..100 gets 5") << 10.0 << 100.0 << 5.0f << 1 << 1.0 << 100.0;
    QTest::newRow("inside") << 0.0 << 100.0 << 50.0f << 1 << 0.0 << 100.0;
}

void TestChannels::volumeAutoRange()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(float, value);
    QFETCH(int, blocks);
    QFETCH(double, newLo);
    QFETCH(double, newHi);
    SensorDevice dev;
    QJsonObject cfg = channelConfig(lo, hi, hi, "volume", 1000);
    cfg.insert("IOENable", true);
    dev.setChannelConfig(0, cfg);
    ChannelCalculation *ch = dev.createChannelCalculation(0);
    for (int i = 0; i < blocks; ++i)
        feed(*ch, std::vector<float>{value});
    QCOMPARE(ch->rangeMin(), newLo);
    QCOMPARE(ch->rangeMax(), newHi);
    // The full scale has to follow the new upper end, since the zero limit and the decimal places
    // depend on it.
    QCOMPARE(ch->fullScale(), newHi);
}

void TestChannels::canRepetitionAndZero()
{
    SensorDevice dev;
    dev.setChannelConfig(0, channelConfig(0, 100, 100, "pressure", 1000));
    ChannelVelmor *ch = dev.createChannelVelmor(0);
    Recorder rec;
    Chart chart;
    ch->setRecorder(&rec);
    ch->setChartSink(&chart);
    feed(*ch, std::vector<int16_t>{-100, 0, 100}, 10000, 50000);
    QCOMPARE(rec.blocks.size(), size_t(1)); // the first block counts
    // Each sample is repeated block period / sampling period times: 10000 / 1000 = 10, so three
    // samples become 30 and the second one starts at index 10.
    QCOMPARE(rec.blocks[0].counts.size(), size_t(30));
    QCOMPARE(rec.blocks[0].counts[9], int16_t(-100));
    QCOMPARE(rec.blocks[0].counts[10], int16_t(0));
    QCOMPARE(chart.blocks[0].counts.size(), size_t(30));
    ch->armTrigger(0, 50.0f);
    // The first block ended above the level, so a block below it is needed before the rising
    // trigger can fire.
    feed(*ch, std::vector<int16_t>{-100, -100, -100}, 10000, 50000);
    feed(*ch, std::vector<int16_t>{100, 100, 100}, 10000, 90000);
    QTRY_COMPARE(rec.triggers.size(), size_t(1));
    QCOMPARE(rec.triggers[0], uint64_t(90000 + 30000));

    // A zero offset count shows in the samples, the minimum and the maximum.
    SensorDevice dev2;
    dev2.setChannelConfig(0, channelConfig(-100, 100, 100, "pressure", 1000));
    ChannelVelmor *z = dev2.createChannelVelmor(0);
    // Half a unit below zero is within 2 % of the full scale; the limit applies to the magnitude.
    feed(*z, std::vector<int16_t>{-100}, 1000); // -0.5
    z->setZero();
    QCOMPARE(z->zeroOffsetCount(), int16_t(100));
    Recorder rec2;
    z->setRecorder(&rec2);
    z->resetMinMax();
    feed(*z, std::vector<int16_t>{0, 50}, 1000);
    QCOMPARE(rec2.blocks[0].counts, (std::vector<int16_t>{100, 150}));
    QCOMPARE(int(z->maxCount()), 150);
}

void TestChannels::canBlocksRefused()
{
    SensorDevice dev;
    dev.setChannelConfig(0, channelConfig(0, 100, 100, "pressure", 1));
    ChannelVelmor *ch = dev.createChannelVelmor(0);
    Recorder rec;
    ch->setRecorder(&rec);
    // A repetition factor from the co-processor far beyond any real block is refused whole.
    feed(*ch, std::vector<int16_t>{0, 0}, 0xFFFFFFFFu);
    // 1000 samples repeated 300000 times would be 300 million counts, so the product of both
    // factors has to be limited, not just the repetition.
    feed(*ch, std::vector<int16_t>(1000, 0), 300000);
    QVERIFY(rec.blocks.empty());
    QVERIFY(std::isnan(ch->currentValue()));
    // Odd byte counts and empty blocks are ignored.
    int16_t s = 0;
    // The fourth argument is the length in bytes: 1 is half a sample, 0 in the next call an empty
    // block.
    ch->processSampleBlock(0, 1, 0, 1, &s);
    ch->processSampleBlock(0, 1, 0, 0, &s);
    QVERIFY(rec.blocks.empty());
    // Real cases pass: 300 and 10 repetitions.
    feed(*ch, std::vector<int16_t>{0}, 300);
    feed(*ch, std::vector<int16_t>(100, 0), 10);
    QCOMPARE(rec.blocks.size(), size_t(2));
    QCOMPARE(rec.blocks[0].counts.size(), size_t(300));
    QCOMPARE(rec.blocks[1].counts.size(), size_t(1000));
    // A period shorter than the sampling period hands on nothing but updates the value.
    SensorDevice dev2;
    dev2.setChannelConfig(0, channelConfig(0, 100, 100, "pressure", 1000));
    ChannelVelmor *slow = dev2.createChannelVelmor(0);
    Recorder rec2;
    slow->setRecorder(&rec2);
    // 500 / 1000 gives a repetition of 0, hence no output, yet the value is still computed from
    // the sample.
    feed(*slow, std::vector<int16_t>{0}, 500);
    QVERIFY(rec2.blocks.empty());
    QCOMPARE(slow->currentValue(), 50.0);
    // A disabled channel ignores its blocks.
    slow->setIoEnabled(false);
    feed(*slow, std::vector<int16_t>{20000}, 1000);
    QCOMPARE(slow->currentValue(), 50.0);
}

// Unipolar inputs arrive as 0 to 20000 and are stretched over the whole count range: 2 * 10000 -
// 20000 = 0. For 4-20 mA the lower end is 4000, so (in - 4000) * 2.5 - 20000 applies. Results are
// held within 22000 either side; bipolar inputs pass unchanged, without that limit.
void TestChannels::converterCorrection_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("configuration");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    using namespace VADCEnums;
    QTest::newRow("0-20 mA middle") << int(SIGNAL_INPUT_20mA) << int(SIGNAL_CONFIGURED_0_20mA)
                                    << 10000 << 0;
    QTest::newRow("0-20 mA zero") << int(SIGNAL_INPUT_20mA) << int(SIGNAL_CONFIGURED_0_20mA) << 0
                                  << -20000;
    QTest::newRow("0-20 mA clamp") << int(SIGNAL_INPUT_20mA) << int(SIGNAL_CONFIGURED_0_20mA)
                                   << 21500 << 22000;
    QTest::newRow("0-20 mA far") << int(SIGNAL_INPUT_20mA) << int(SIGNAL_CONFIGURED_0_20mA)
                                 << 30000 << 22000;
    QTest::newRow("0-48 V") << int(SIGNAL_INPUT_48V) << int(SIGNAL_CONFIGURED_0_48V) << -30000
                            << -22000;
    QTest::newRow("4-20 mA at 4") << int(SIGNAL_INPUT_20mA) << int(SIGNAL_CONFIGURED_4_20mA)
                                  << 4000 << -20000;
    QTest::newRow("4-20 mA at 20") << int(SIGNAL_INPUT_20mA) << int(SIGNAL_CONFIGURED_4_20mA)
                                   << 20000 << 20000;
    QTest::newRow("bipolar unchanged") << int(SIGNAL_INPUT_4A) << int(SIGNAL_CONFIGURED_MINUS4_4A)
                                       << 30000 << 30000;
}

void TestChannels::converterCorrection()
{
    QFETCH(int, input);
    QFETCH(int, configuration);
    QFETCH(int, in);
    QFETCH(int, out);
    SensorDevice dev;
    dev.setChannelConfig(0, channelConfig(0, 20, 20, "current", 1000));
    ChannelVelmor *ch = dev.createChannelVelmor(0);
    ch->setVadcChannel(true);
    // The signal class has to be set before the configuration, because setting it also selects a
    // configuration and would overwrite an earlier one.
    ch->setVadcSignalClass(input);
    ch->setVadcInputSignal(configuration);
    QCOMPARE(int(ch->correctVadcSample(int16_t(in))), out);
    Recorder rec;
    ch->setRecorder(&rec);
    // The same correction must take effect in the normal sample path, not just when the function
    // is called directly.
    feed(*ch, std::vector<int16_t>{int16_t(in)}, 1000);
    QCOMPARE(int(rec.blocks[0].counts[0]), out);

    // The signal class sets the widest configuration; analog channels derive the input back.
    ch->setVadcSignalClass(VADCEnums::SIGNAL_INPUT_48V);
    QCOMPARE(ch->vadcInputSignal(), int(VADCEnums::SIGNAL_CONFIGURED_MINUS48_48V));
    SensorDevice adev;
    adev.setChannelConfig(0, QJsonObject{{"config", QJsonArray{1000, -3000000, 3000000}}});
    ChannelAnalog *a = adev.createChannelAnalog(0);
    a->setVadcInputSignal(VADCEnums::SIGNAL_CONFIGURED_0_4A);
    QCOMPARE(a->vadcSignalClass(), int(VADCEnums::SIGNAL_INPUT_4A));
}

void TestChannels::slowBlockToChart()
{
    SensorDevice dev;
    dev.setChannelConfig(0, channelConfig(0, 100, 100, "pressure", 1000));
    ChannelVelmor *ch = dev.createChannelVelmor(0);
    Chart chart;
    ch->setChartSink(&chart);
    feed(*ch, std::vector<int16_t>{1234}, 300000, 1000000, 0);
    QCOMPARE(chart.blocks.size(), size_t(1));
    QCOMPARE(chart.blocks[0].counts, std::vector<int16_t>(300, 1234));
    // The chart gets the start of the block, while the channel was given its end: 1000000 - 300 *
    // 1000 = 700000.
    QCOMPARE(chart.blocks[0].timestamp, uint64_t(700000));
    QCOMPARE(chart.blocks[0].period, 1000u);
}

// Larger full scales get fewer decimals. The steps lie at powers of ten, with the power itself
// belonging to the larger range: 9.99 has four places, 10 has three.
void TestChannels::decimalPlaces_data()
{
    QTest::addColumn<double>("fullScale");
    QTest::addColumn<int>("places");
    QTest::newRow("9.99") << 9.99 << 4;
    QTest::newRow("10") << 10.0 << 3;
    QTest::newRow("999") << 999.0 << 2;
    QTest::newRow("9999") << 9999.0 << 1;
    QTest::newRow("10000") << 10000.0 << 0;
}

void TestChannels::decimalPlaces()
{
    QFETCH(double, fullScale);
    QFETCH(int, places);
    SensorDevice dev;
    dev.setChannelConfig(0, channelConfig(0, fullScale, fullScale, "pressure", 1000));
    ChannelVelmor *ch = dev.createChannelVelmor(0);
    QCOMPARE(ch->decimalPlaces(), places);
    ch->setFullScale(fullScale * 1000);
    // The places must be recomputed when the full scale changes: 9.99 becomes 9990 and keeps one
    // place, while the other rows reach 10000 or more and have none.
    QCOMPARE(ch->decimalPlaces(), fullScale * 1000 < 10000 ? 1 : 0);
}

void TestChannels::factoriesAndColours()
{
    // Created on the heap so that the device, with its remaining channels, can be deleted
    // explicitly at the end.
    auto *dev = new SensorDevice;
    dev->setSerialNumber(4711);
    dev->setChannelConfig(0, channelConfig(0, 10, 10, "pressure", 1000));
    QVERIFY(dev->channel(0) == nullptr);
    AbstractChannel *a = dev->createChannelAnalog(0);
    AbstractChannel *aux = dev->createChannelAnalogAux(1);
    AbstractChannel *calc = dev->createChannelCalculation(2);
    AbstractChannel *can = dev->createChannelVelmor(3);
    QCOMPARE(dev->channelCount(), 4);
    QCOMPARE(int(a->formatType()), 6);
    QCOMPARE(int(aux->formatType()), 7);
    QCOMPARE(int(aux->dataType()), 1);
    QVERIFY(aux->isFastChannel());
    QCOMPARE(int(calc->formatType()), 4);
    QCOMPARE(int(calc->dataType()), 6);
    QCOMPARE(int(can->formatType()), 0);
    QCOMPARE(a->parent(), dev);
    QCOMPARE(a->description(), QString("S/N 4711"));
    QCOMPARE(a->serialLabel(), QString("S/N 4711"));
    QCOMPARE(a->unitName(), QString("bar"));
    QCOMPARE(a->samplingPeriod(), 1000);
    aux->setDataType(AbstractChannel::DATA_SINGLE_COUNTS);
    // Single counts come ten times as fast as triplets, so the reported period changes with the
    // data type: 1000 / 10 = 100.
    QCOMPARE(aux->samplingPeriod(), 100);
    aux->setDataType(AbstractChannel::DATA_TRIPLETS);
    QCOMPARE(aux->samplingPeriod(), 1000);
    const QString colour = can->colour();
    // The colour pool is shared by the whole process and other channels may hold the same colour,
    // so the test compares with the count before the deletion instead of a fixed number.
    const int uses = ChannelColourPool::useCount(colour);
    delete can; // gives the colour back and leaves no dangling entry
    QCOMPARE(ChannelColourPool::useCount(colour), uses - 1);
    QCOMPARE(dev->channelCount(), 3);
    QVERIFY(dev->channel(3) == nullptr);
    // A second factory call for an index replaces the entry.
    AbstractChannel *again = dev->createChannelVelmor(0);
    QCOMPARE(dev->channel(0), again);
    delete dev;
}

QTEST_GUILESS_MAIN(TestChannels)
#include "tst_channels.moc"
