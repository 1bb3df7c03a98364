// Data-logger recordings and the online feed through the recorder, driven in the engine's order
// with a fake clock: storage rate and time, minimum and maximum, the trigger with its pre-trigger
// transfer, gaps, ring memory, the 0.1 ms rate, refusals, the online packets and the online
// measurement header.
#include "RecorderFixtures.h"
#include "OtherThread.h"
#include "TestDeviceRoot.h"

#include "Util/Cbor/CborCodec.h"
#include "device/DeviceInformationHandle.h"
#include "device/PersistentSettings.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementManager.h"

#include <QSignalSpy>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace recorderfixtures;

namespace {

constexpr int64_t kSecond = 1000000;

// A value per instant (µs since the start of the test clock's recording).
using Wave = std::function<double(int64_t)>;

struct Source
{
    RecorderTestChannel *channel;
    Wave wave;
};

// Blocks of 10 ms of every source from from to to (µs), the clock at each block's end, drained
// every 100 ms (or left in the ring).
void feed(MeasurementWriter &w, FakeClock &clock, const std::vector<Source> &sources, int64_t from,
          int64_t to, int64_t blockUs = 10000, bool drain = true)
{
    int blocks = 0;
    for (int64_t ts = from; ts < to; ts += blockUs) {
        for (const Source &s : sources) {
            const int64_t p = s.channel->samplingPeriod();
            const int64_t n = blockUs / p;
            if (s.channel->formatType() == AbstractChannel::FORMAT_CALCULATION) {
                std::vector<float> v;
                for (int64_t k = 0; k < n; ++k)
                    v.push_back(float(s.wave(ts + k * p)));
                s.channel->push(uint64_t(ts), v);
            } else if (s.channel->dataType() == AbstractChannel::DATA_TRIPLETS) {
                std::vector<int16_t> v;
                for (int64_t k = 0; k < n; ++k) {
                    const auto x = int16_t(s.wave(ts + k * p));
                    v.insert(v.end(), {x, int16_t(x - 1), int16_t(x + 1)});
                }
                s.channel->push(uint64_t(ts), v);
            } else {
                std::vector<int16_t> v;
                for (int64_t k = 0; k < n; ++k)
                    v.push_back(int16_t(s.wave(ts + k * p)));
                s.channel->push(uint64_t(ts), v);
            }
        }
        clock.t->store(ts + blockUs);
        if (drain && ++blocks % 10 == 0)
            w.processQueue();
    }
    if (drain)
        w.processQueue();
}

MeasurementData dataLogger(int64_t interval, int64_t time, bool minMax = false)
{
    MeasurementData d;
    d.methodType = MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER;
    d.storageInterval = interval;
    d.storageTime = time;
    d.recordMinMax = minMax;
    return d;
}

MeasurementData online(int64_t interval)
{
    MeasurementData d;
    d.methodType = MeasurementEnums::MEASUREMENT_METHOD_TYPE_ONLINE_MEASUREMENT;
    d.storageInterval = interval;
    d.storageTime = 60 * kSecond;
    d.useRingMemory = true;
    d.recordMinMax = true;
    return d;
}

// The current values of the first sample block of a channel in a saved family.
std::shared_ptr<wrapper::List> sampleBlock(const Decoded &d, long channel)
{
    for (const auto &b : d.data) {
        if (intAt(b, 0) == MeasurementDataFile::BLOCK_SAMPLES && intAt(b, 1) == channel)
            return std::static_pointer_cast<wrapper::List>(b);
    }
    return nullptr;
}

std::vector<uint8_t> bytesOf(const std::shared_ptr<wrapper::List> &block)
{
    return std::static_pointer_cast<wrapper::Data>(block->children.at(5))->bytes;
}

// An online packet's head and its three value arrays.
struct Packet
{
    int position = 0, dataType = 0, size = 0;
    uint64_t time = 0;
    std::vector<int> minima, maxima, current;
    static Packet of(const QByteArray &bytes)
    {
        Packet p;
        const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
        p.position = qFromLittleEndian<quint16>(b);
        p.dataType = qFromLittleEndian<quint16>(b + 2);
        p.size = qFromLittleEndian<quint16>(b + 4);
        p.time = qFromLittleEndian<quint64>(b + 6);
        if (p.dataType == 6)
            return p;
        const int n = p.size / 6;
        for (int i = 0; i < n; ++i) {
            p.minima.push_back(qFromLittleEndian<qint16>(b + 14 + 2 * i));
            p.maxima.push_back(qFromLittleEndian<qint16>(b + 14 + 2 * (n + i)));
            p.current.push_back(qFromLittleEndian<qint16>(b + 14 + 2 * (2 * n + i)));
        }
        return p;
    }
};

// An INA and a calculated channel, both at 1 ms, and a writer on the fake clock.
struct MixRig
{
    FakeClock clock;
    managers::ChannelsManager channels;
    RecorderTestChannel ina{AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS,
                            1000, QStringLiteral("INA-1")};
    RecorderTestChannel calc{AbstractChannel::FORMAT_CALCULATION, AbstractChannel::DATA_FLOAT,
                             1000, QStringLiteral("CALC-1")};
    MeasurementWriter w;
    MixRig()
    {
        channels.appendChannel(&ina);
        channels.appendChannel(&calc);
        w.setChannelsManager(&channels);
        w.setClock(clock.fn());
    }
    // A data-logger recording of 1 s at 10 ms armed on the INA; the waves count from its
    // reference start, the trigger comes 300 ms after it.
    int64_t R = 0, trigger = 0;
    Wave ramp, half;
    bool arm(int64_t pretrigger, bool minMax)
    {
        MeasurementData d = dataLogger(10000, kSecond, minMax);
        d.triggerEnable = true;
        d.triggerChannelId = ina.uuid();
        d.pretriggerTime = pretrigger;
        if (!w.start(d.toVariant()))
            return false;
        const int64_t r = R = w.referenceStart();
        trigger = R + 300000;
        ramp = [r](int64_t t) { return double((t - r) / 1000); };
        half = [r](int64_t t) { return double((t - r) / 1000) * 0.5; };
        return true;
    }
};

class PacketSink : public OnlineDataHandler
{
public:
    void sendOnlineData(QByteArray data) override { packets.push_back(data); }
    std::vector<QByteArray> packets;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<int>)

class TestDataLoggerRecording : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root = recorderfixtures::settingsRoot();
        QVERIFY(m_root);
    }
    void cleanup() { m_root.reset(); }

    void tenPointsAtOneSecond_data()
    {
        QTest::addColumn<bool>("minMax");
        QTest::addColumn<long>("intFlag");
        QTest::addColumn<long>("floatFlag");
        QTest::newRow("current values only") << false << 1L << 9L;
        QTest::newRow("with minimum and maximum") << true << 2L << 10L;
    }
    void tenPointsAtOneSecond()
    {
        QFETCH(bool, minMax);
        QFETCH(long, intFlag);
        QFETCH(long, floatFlag);
        MixRig rig;
        FakeClock &clock = rig.clock;
        MeasurementWriter &w = rig.w;
        RecorderTestChannel &ina = rig.ina;
        RecorderTestChannel &calc = rig.calc;
        QSignalSpy ended(&w, &MeasurementWriter::maxTimeElapsed);
        QVERIFY(w.start(dataLogger(kSecond, 10 * kSecond, minMax).toVariant()));
        QVERIFY(w.isRunning());
        const int64_t R = w.referenceStart();
        const Wave ramp = [R](int64_t t) { return double((t - R) / 1000 % 20000); };
        const Wave half = [R](int64_t t) { return double((t - R) / 1000) * 0.5; };
        feed(w, clock, {{&ina, ramp}, {&calc, half}}, R, R + 12 * kSecond);
        // The end time stopped it; the 11th storage time stored nothing.
        QVERIFY(!w.isRecording());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
        const RecorderChannelBuffer &b = *w.channelBuffers()[0];
        QCOMPARE(b.loggedPoints(), 10);
        QCOMPARE(w.channelBuffers()[1]->loggedPoints(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(int(b.points<int16_t>().current[size_t(i)]), 1000 * i);
        if (minMax) {
            // Each point's extremes cover the samples since the point before.
            QCOMPARE(int(b.points<int16_t>().minimum[0]), 0);
            QCOMPARE(int(b.points<int16_t>().minimum[3]), 2001);
            QCOMPARE(int(b.points<int16_t>().maximum[3]), 2999);
        }

        QVERIFY(saveRecording(w, saveInfo("LOG")));
        const Decoded d = decodeFamily(*m_root, kDir, "LOG");
        QVERIFY(d.ok);
        // version, two channel blocks, two sample blocks, header, checksum
        QCOMPARE(d.data.size(), size_t(7));
        QCOMPARE(textAt(d.data[0], 0), QString::fromLatin1(MeasurementDataFile::kVersion));
        QCOMPARE(intAt(d.data[0], 0), kNotAnInt);
        const std::vector<long> types = {3, 3, 4, 4, 2, 1};
        for (size_t i = 0; i < types.size(); ++i)
            QCOMPARE(intAt(d.data[i + 1], 0), types[i]);
        auto s0 = sampleBlock(d, 0);
        auto s1 = sampleBlock(d, 1);
        QVERIFY(s0 && s1);
        QCOMPARE(intAt(s0, 2), 0L);
        QCOMPARE(intAt(s0, 3), long(kSecond));
        QCOMPARE(intAt(s0, 4), intFlag);
        QCOMPARE(intAt(s1, 4), floatFlag);
        QCOMPARE(bytesOf(s0).size(), size_t(10 * (minMax ? 6 : 2)));
        QCOMPARE(bytesOf(s1).size(), size_t(10 * (minMax ? 12 : 4)));
        float last;
        std::memcpy(&last, bytesOf(s1).data() + (minMax ? 9 * 12 : 9 * 4), 4);
        QCOMPARE(last, 4500.0f);
        auto header = mapAt(d.data[5], 1);
        QCOMPARE(intOf(header, "methodType"), 2L);
        QCOMPARE(intOf(header, "date"), long(R));
        QCOMPARE(intOf(header, "duration"), long(10 * kSecond));
        auto parameters = std::static_pointer_cast<wrapper::Map>(header->entries.at("parameters"));
        QStringList keys;
        for (const auto &e : parameters->entries)
            keys << QString::fromStdString(e.first);
        QCOMPARE(keys, (QStringList{"autoRepeat", "recordMinMax", "storageInterval", "storageTime",
                                    "triggerEnable", "useRingMemory"}));
        QCOMPARE(boolOf(parameters, "recordMinMax"), minMax);
        QCOMPARE(intOf(parameters, "storageTime"), long(10 * kSecond));
    }

    // Arming at R; the samples are a ramp of one count per millisecond from R.
    void triggerWithPretrigger_data()
    {
        QTest::addColumn<int64_t>("firstBlock"); // after arming
        QTest::addColumn<int64_t>("trigger");    // after arming
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int64_t>("date");       // after arming
        QTest::addColumn<int>("gaps");           // leading gap points
        QTest::newRow("3 s after arming, rings not full") << int64_t(0) << 3 * kSecond << 3 << int64_t(0) << 0;
        QTest::newRow("15 s after arming, rings full") << int64_t(0) << 15 * kSecond << 10 << 5 * kSecond << 0;
        QTest::newRow("channel late by 1 s") << kSecond << 3 * kSecond << 3 << int64_t(0) << 11;
        // Aligned with the other channels: gap points until its first sample.
        QTest::newRow("channel silent until the trigger") << 3 * kSecond << 3 * kSecond << 3 << int64_t(0) << 30;
    }
    void triggerWithPretrigger()
    {
        QFETCH(int64_t, firstBlock);
        QFETCH(int64_t, trigger);
        QFETCH(int, elapsed);
        QFETCH(int64_t, date);
        QFETCH(int, gaps);
        ClockedRig rig;
        FakeClock &clock = rig.clock;
        MeasurementData d = dataLogger(100000, 30 * kSecond, true);
        d.triggerEnable = true;
        d.triggerChannelId = rig.ina.uuid();
        d.pretriggerTime = 10 * kSecond;
        d.triggerChannelName = QStringLiteral("INA-1 , Druck");
        QSignalSpy triggered(&rig.w, &MeasurementWriter::triggered);
        QSignalSpy time(&rig.w, &MeasurementWriter::recordingTimeChanged);
        QVERIFY(rig.w.start(d.toVariant()));
        QVERIFY(!rig.w.isRunning());
        const int64_t R = rig.w.referenceStart();
        const Wave ramp = [R](int64_t t) { return double((t - R) / 1000 - 15000); };
        feed(rig.w, clock, {{&rig.ina, ramp}}, R + firstBlock, R + trigger);
        time.clear();
        rig.w.triggerHappen(uint64_t(R + trigger));
        QVERIFY(rig.w.isRunning());
        QCOMPARE(triggered.size(), 1);
        QCOMPARE(time.last().at(0).toInt(), elapsed);
        QCOMPARE(rig.w.referenceStart(), R + date);
        QCOMPARE(rig.w.endTime(), R + date + 30 * kSecond);
        // A second trigger changes nothing.
        rig.w.triggerHappen(uint64_t(R + trigger + kSecond));
        QCOMPARE(triggered.size(), 1);

        feed(rig.w, clock, {{&rig.ina, ramp}}, R + trigger, R + date + 31 * kSecond);
        QVERIFY(!rig.w.isRecording());
        const RecorderChannelBuffer &b = *rig.w.channelBuffers()[0];
        QCOMPARE(b.loggedPoints(), 300);
        // Gap points first, then one point per 100 ms, continuous across the trigger.
        for (int i = 0; i < gaps; ++i)
            QCOMPARE(int(b.points<int16_t>().current[size_t(i)]), 32767);
        for (int i = gaps; i < 300; ++i) {
            const int64_t t = R + date + int64_t(i) * 100000;
            QCOMPARE(int(b.points<int16_t>().current[size_t(i)]), int(ramp(t)));
        }

        QVERIFY(saveRecording(rig.w, saveInfo("TRIG")));
        const Decoded dec = decodeFamily(*m_root, kDir, "TRIG");
        QVERIFY(dec.ok);
        auto header = mapAt(dec.data[dec.data.size() - 2], 1);
        QCOMPARE(intOf(header, "date"), long(R + date));
        QCOMPARE(intOf(header, "startTimestamp"), long(R + date));
        auto parameters = std::static_pointer_cast<wrapper::Map>(header->entries.at("parameters"));
        // The pre-trigger held: the trigger lies that long after the first point.
        QCOMPARE(intOf(parameters, "pretriggerTime"), long(trigger - date));
        QCOMPARE(textOf(parameters, "triggerChannelName"), QStringLiteral("INA-1 , Druck"));
        QVERIFY(boolOf(parameters, "triggerEnable"));
    }

    void triggerWithoutPretriggerStartsAtTheTrigger()
    {
        ClockedRig rig;
        FakeClock &clock = rig.clock;
        MeasurementData d = dataLogger(kSecond, 10 * kSecond);
        d.triggerEnable = true;
        d.triggerChannelId = rig.ina.uuid();
        QVERIFY(rig.w.start(d.toVariant()));
        const int64_t R = rig.w.referenceStart();
        const Wave ramp = [R](int64_t t) { return double((t - R) / 1000 % 20000); };
        feed(rig.w, clock, {{&rig.ina, ramp}}, R, R + 4 * kSecond);
        rig.w.triggerHappen(uint64_t(R + 4 * kSecond));
        QCOMPARE(rig.w.referenceStart(), R + 4 * kSecond);
        QCOMPARE(rig.w.elapsedSeconds(), 0);
        feed(rig.w, clock, {{&rig.ina, ramp}}, R + 4 * kSecond, R + 15 * kSecond);
        const RecorderChannelBuffer &b = *rig.w.channelBuffers()[0];
        QCOMPARE(b.loggedPoints(), 10);
        QCOMPARE(currents(b, 0, 3), (std::vector<int>{4000, 5000, 6000}));
    }

    // The trigger reaches the recorder after further blocks of every channel are in its ring
    // (the channels go on while the queued trigger waits). The points from the trigger on come
    // from those blocks, with no gap points; the triggering block lies before the trigger, and
    // with a pre-trigger the held-back blocks do not push its oldest samples out of the rings.
    // The calculated channel's blocks are 5 ms off the INA's, one of them across the trigger.
    // On a slow writer thread its drain takes those blocks before the queued trigger arrives.
    // Ahead: the calculated channel's blocks past the trigger were drained before the INA's
    // crossing block fired it at all (a late batch of blocks, one channel after the other).
    void blocksBeforeTheTriggerIsHandledAreKept_data()
    {
        QTest::addColumn<int64_t>("pretrigger");
        QTest::addColumn<bool>("minMax");
        QTest::addColumn<bool>("drained");
        QTest::addColumn<bool>("ahead");
        QTest::newRow("without pre-trigger") << int64_t(0) << false << false << false;
        QTest::newRow("without pre-trigger, minimum and maximum") << int64_t(0) << true << false << false;
        QTest::newRow("with pre-trigger, minimum and maximum") << int64_t(100000) << true << false << false;
        QTest::newRow("without pre-trigger, drained first") << int64_t(0) << false << true << false;
        QTest::newRow("with pre-trigger, drained first") << int64_t(100000) << true << true << false;
        QTest::newRow("without pre-trigger, other channel ahead") << int64_t(0) << false << true << true;
        QTest::newRow("without pre-trigger, other channel ahead, minimum and maximum")
            << int64_t(0) << true << true << true;
        QTest::newRow("with pre-trigger, other channel ahead") << int64_t(100000) << true << true << true;
    }
    void blocksBeforeTheTriggerIsHandledAreKept()
    {
        QFETCH(int64_t, pretrigger);
        QFETCH(bool, minMax);
        QFETCH(bool, drained);
        QFETCH(bool, ahead);
        MixRig rig;
        QVERIFY(rig.arm(pretrigger, minMax));
        const int64_t R = rig.R, trigger = rig.trigger;
        const Wave &ramp = rig.ramp, &half = rig.half;
        feed(rig.w, rig.clock, {{&rig.ina, ramp}}, R, trigger);
        feed(rig.w, rig.clock, {{&rig.calc, half}}, R + 5000, trigger - 5000);
        // 40 ms of blocks arrive before the trigger is handled.
        if (ahead)
            feed(rig.w, rig.clock, {{&rig.calc, half}}, trigger - 5000, trigger + 45000, 10000, true);
        if (drained)
            rig.ina.fire(uint64_t(trigger));
        feed(rig.w, rig.clock, {{&rig.ina, ramp}}, trigger, trigger + 40000, 10000, drained);
        if (!ahead)
            feed(rig.w, rig.clock, {{&rig.calc, half}}, trigger - 5000, trigger + 45000, 10000, drained);
        if (drained) {
            QVERIFY(!rig.w.isRunning());
            QCoreApplication::sendPostedEvents(&rig.w, QEvent::MetaCall);
            QVERIFY(rig.w.isRunning());
        } else {
            rig.w.triggerHappen(uint64_t(trigger));
        }
        QCOMPARE(rig.w.referenceStart(), trigger - pretrigger);
        feed(rig.w, rig.clock, {{&rig.ina, ramp}}, trigger + 40000, trigger + 1100000);
        feed(rig.w, rig.clock, {{&rig.calc, half}}, trigger + 45000, trigger + 1105000);
        rig.w.stopRecording();
        const RecorderChannelBuffer &ina = *rig.w.channelBuffers()[0];
        const RecorderChannelBuffer &calc = *rig.w.channelBuffers()[1];
        QCOMPARE(ina.loggedPoints(), 100);
        QCOMPARE(calc.loggedPoints(), 100);
        for (int i = 0; i < 100; ++i) {
            const int64_t t = trigger - pretrigger + int64_t(i) * 10000;
            QCOMPARE(int(ina.points<int16_t>().current[size_t(i)]), int(ramp(t)));
            QCOMPARE(calc.points<float>().current[size_t(i)], float(half(t)));
        }
        if (minMax && pretrigger == 0) {
            // Nothing before the trigger widens the first point.
            QCOMPARE(int(ina.points<int16_t>().minimum[0]), int(ramp(trigger)));
            QCOMPARE(calc.points<float>().minimum[0], float(half(trigger)));
            QCOMPARE(calc.points<float>().maximum[0], float(half(trigger)));
        }
    }

    // Without pre-trigger a channel whose blocks ran further ahead of the crossing than its ring
    // holds (2.5 s): the points before its oldest held sample are gaps, the held samples follow
    // in place, the channel's points of the recording's second half are all there.
    void channelFurtherAheadThanItsRingKeepsWhatItHolds()
    {
        MixRig rig;
        QVERIFY(rig.arm(0, false));
        const int64_t R = rig.R, trigger = rig.trigger;
        const Wave &ramp = rig.ramp, &half = rig.half;
        feed(rig.w, rig.clock, {{&rig.ina, ramp}}, R, trigger);
        feed(rig.w, rig.clock, {{&rig.calc, half}}, R + 5000, trigger + 2500000);
        rig.ina.fire(uint64_t(trigger));
        QCoreApplication::sendPostedEvents(&rig.w, QEvent::MetaCall);
        QVERIFY(rig.w.isRunning());
        QCOMPARE(rig.w.referenceStart(), trigger);
        feed(rig.w, rig.clock, {{&rig.ina, ramp}}, trigger, trigger + 1100000);
        rig.w.stopRecording();
        const RecorderChannelBuffer &calc = *rig.w.channelBuffers()[1];
        QCOMPARE(calc.loggedPoints(), 100);
        int gaps = 0;
        while (gaps < 100 && std::isnan(calc.points<float>().current[size_t(gaps)]))
            ++gaps;
        QVERIFY2(gaps >= 49 && gaps <= 51, qPrintable(QString::number(gaps)));
        for (int i = gaps; i < 100; ++i)
            QCOMPARE(calc.points<float>().current[size_t(i)], float(half(trigger + int64_t(i) * 10000)));
    }

    // A ramp of one count per sample, 100 samples per storage time, saved and read back: each
    // point's extremes cover the samples since the point before, not the stored sample (a
    // triplet brings its own extremes into the group it opens).
    void extremesLeaveOutTheStoredSample_data()
    {
        QTest::addColumn<bool>("triplets");
        QTest::addColumn<std::vector<int>>("minima");
        QTest::addColumn<std::vector<int>>("maxima");
        QTest::newRow("single values") << false << std::vector<int>{0, 1, 101, 201}
                                       << std::vector<int>{0, 99, 199, 299};
        QTest::newRow("triplets") << true << std::vector<int>{-1, -1, 99, 199}
                                  << std::vector<int>{1, 100, 200, 300};
    }
    void extremesLeaveOutTheStoredSample()
    {
        QFETCH(bool, triplets);
        QFETCH(std::vector<int>, minima);
        QFETCH(std::vector<int>, maxima);
        FakeClock clock;
        managers::ChannelsManager channels;
        RecorderTestChannel channel(triplets ? AbstractChannel::FORMAT_AUX : AbstractChannel::FORMAT_ANALOG,
                                    triplets ? AbstractChannel::DATA_TRIPLETS : AbstractChannel::DATA_SINGLE_COUNTS,
                                    1000, QStringLiteral("IN-1"));
        channels.appendChannel(&channel);
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        w.setClock(clock.fn());
        QVERIFY(w.start(dataLogger(100000, 10 * kSecond, true).toVariant()));
        const int64_t R = w.referenceStart();
        feed(w, clock, {{&channel, [R](int64_t t) { return double((t - R) / 1000); }}}, R, R + 310000);
        w.stopRecording();
        QVERIFY(saveRecording(w, saveInfo("RAMP")));
        const Decoded dec = decodeFamily(*m_root, kDir, "RAMP");
        QVERIFY(dec.ok);
        const std::vector<uint8_t> bytes = bytesOf(sampleBlock(dec, 0));
        QCOMPARE(bytes.size(), size_t(4 * 6));
        std::vector<int> current, lows, highs;
        for (size_t i = 0; i < 4; ++i) {
            current.push_back(qFromLittleEndian<qint16>(bytes.data() + 6 * i));
            lows.push_back(qFromLittleEndian<qint16>(bytes.data() + 6 * i + 2));
            highs.push_back(qFromLittleEndian<qint16>(bytes.data() + 6 * i + 4));
        }
        QCOMPARE(current, (std::vector<int>{0, 100, 200, 300}));
        QCOMPARE(lows, minima);
        QCOMPARE(highs, maxima);
    }

    // A data logger at 10 ms with a 5 s pre-trigger: the rings hold 2 s more than the
    // pre-trigger. The first point stores the sample at its time and nothing older, the next
    // covers the samples since it; single values, triplets and single precision alike.
    void pretriggerFirstPointHoldsNoOlderSamples_data()
    {
        QTest::addColumn<int64_t>("armed"); // before the trigger
        QTest::newRow("rings full") << 8 * kSecond;
        QTest::newRow("rings not full") << 6 * kSecond;
        QTest::newRow("rings just the pre-trigger") << 5 * kSecond;
    }
    void pretriggerFirstPointHoldsNoOlderSamples()
    {
        QFETCH(int64_t, armed);
        FakeClock clock;
        managers::ChannelsManager channels;
        RecorderTestChannel ina(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS,
                                1000, QStringLiteral("INA-4"));
        RecorderTestChannel aux(AbstractChannel::FORMAT_AUX, AbstractChannel::DATA_TRIPLETS, 1000,
                                QStringLiteral("AUX-1"));
        RecorderTestChannel calc(AbstractChannel::FORMAT_CALCULATION, AbstractChannel::DATA_FLOAT,
                                 1000, QStringLiteral("CALC-1"));
        for (RecorderTestChannel *c : {&ina, &aux, &calc})
            channels.appendChannel(c);
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        w.setClock(clock.fn());
        MeasurementData d = dataLogger(10000, 10 * kSecond, true);
        d.triggerEnable = true;
        d.triggerChannelId = ina.uuid();
        d.pretriggerTime = 5 * kSecond;
        QVERIFY(w.start(d.toVariant()));
        const int64_t R = w.referenceStart();
        const int64_t trigger = R + armed;
        // One count per millisecond since arming.
        const Wave ramp = [R](int64_t t) { return double((t - R) / 1000); };
        const std::vector<Source> all{{&ina, ramp}, {&aux, ramp}, {&calc, ramp}};
        feed(w, clock, all, R, trigger, 100000);
        w.triggerHappen(uint64_t(trigger));
        const int64_t first = trigger - 5 * kSecond;
        QCOMPARE(w.referenceStart(), first);
        feed(w, clock, all, trigger, trigger + 100000, 100000);
        w.stopRecording();
        const int x = int(ramp(first));
        // A point as "current min..max".
        auto point = [&w](size_t channel, size_t i) {
            const RecorderChannelBuffer &b = *w.channelBuffers()[channel];
            auto text = [](double c, double lo, double hi) {
                return QStringLiteral("%1 %2..%3").arg(c).arg(lo).arg(hi);
            };
            if (b.isFloat())
                return text(b.points<float>().current[i], b.points<float>().minimum[i], b.points<float>().maximum[i]);
            return text(b.points<int16_t>().current[i], b.points<int16_t>().minimum[i], b.points<int16_t>().maximum[i]);
        };
        auto expected = [](int c, int lo, int hi) { return QStringLiteral("%1 %2..%3").arg(c).arg(lo).arg(hi); };
        QCOMPARE(point(0, 0), expected(x, x, x));
        QCOMPARE(point(1, 0), expected(x, x - 1, x + 1));
        QCOMPARE(point(2, 0), expected(x, x, x));
        QCOMPARE(point(0, 1), expected(x + 10, x + 1, x + 9));
        QCOMPARE(point(1, 1), expected(x + 10, x - 1, x + 10));
    }

    // A block stream with a hole keeps storing after it: gap points stand for the storage times
    // without samples; a hole shorter than a sample only moves the next storage time.
    void holesInTheBlockStream_data()
    {
        QTest::addColumn<int64_t>("hole");
        QTest::addColumn<int>("gaps");
        QTest::addColumn<int64_t>("shift"); // of the storage times after the hole
        QTest::newRow("none") << int64_t(0) << 0 << int64_t(0);
        QTest::newRow("a late block boundary") << int64_t(300) << 0 << int64_t(300);
        QTest::newRow("one second") << kSecond << 10 << int64_t(0);
    }
    void holesInTheBlockStream()
    {
        QFETCH(int64_t, hole);
        QFETCH(int, gaps);
        QFETCH(int64_t, shift);
        ClockedRig rig;
        FakeClock &clock = rig.clock;
        QVERIFY(rig.w.start(dataLogger(100000, 10 * kSecond).toVariant()));
        const int64_t R = rig.w.referenceStart();
        const Wave ramp = [R](int64_t t) { return double((t - R) / 1000); };
        feed(rig.w, clock, {{&rig.ina, ramp}}, R, R + 2 * kSecond);
        const int64_t again = R + 2 * kSecond + hole;
        feed(rig.w, clock, {{&rig.ina, ramp}}, again, again + 3 * kSecond);
        const RecorderChannelBuffer &b = *rig.w.channelBuffers()[0];
        QCOMPARE(b.loggedPoints(), 50 + gaps);
        QCOMPARE(currents(b, 18, 2), (std::vector<int>{1800, 1900}));
        for (int i = 20; i < 20 + gaps; ++i)
            QCOMPARE(int(b.points<int16_t>().current[size_t(i)]), 32767);
        const int64_t next = again;
        QCOMPARE(int(b.points<int16_t>().current[size_t(20 + gaps)]), int(ramp(next)));
        QCOMPARE(int(b.points<int16_t>().current[size_t(21 + gaps)]), int(ramp(next + 100000)));
        QCOMPARE(b.nextStorageTime, R + int64_t(b.loggedPoints()) * 100000 + shift);
    }

    // The forced save stops the recording before it drains the ring: what arrived before the
    // stop is still stored.
    void blocksDrainedAfterAForcedStopAreKept()
    {
        ClockedRig rig;
        FakeClock &clock = rig.clock;
        QVERIFY(rig.w.start(dataLogger(100000, 10 * kSecond).toVariant()));
        const int64_t R = rig.w.referenceStart();
        for (int64_t ts = R; ts < R + kSecond; ts += 10000)
            rig.ina.push(uint64_t(ts), std::vector<int16_t>(10, 5));
        clock.t->store(R + kSecond);
        rig.w.prepareForcedStop();
        rig.w.stopMeasurement();
        QCOMPARE(rig.ina.recorder(), nullptr);
        rig.w.processQueue();
        QCOMPARE(rig.w.channelBuffers()[0]->loggedPoints(), 10);
    }

    // A loaded machine hands the last moments of a recording over after its end time: the stop
    // waits while such blocks come (at most kStopWaitLimitUs), and the end is told only then, so
    // that the save that follows has them. The test takes the stop's looks itself.
    void blocksLateAfterTheEndAreStored_data()
    {
        QTest::addColumn<int64_t>("lateUntil");   // the late blocks' end, from the start
        QTest::addColumn<int64_t>("lookAt");      // the clock at the look after them
        QTest::addColumn<int>("points");
        QTest::newRow("late blocks reach the end") << 10 * kSecond + 500000 << 10 * kSecond + 300000 << 10;
        // The link silent from then on: the stop waits out its limit, not for ever.
        QTest::newRow("no block after the end")
            << int64_t(0) << 10 * kSecond + 300000 + MeasurementWriter::kStopWaitLimitUs << 9;
        QTest::newRow("late blocks past the wait's limit")
            << 9 * kSecond + 500000 << 10 * kSecond + 300000 + MeasurementWriter::kStopWaitLimitUs << 10;
    }
    void blocksLateAfterTheEndAreStored()
    {
        QFETCH(int64_t, lateUntil);
        QFETCH(int64_t, lookAt);
        QFETCH(int, points);
        ClockedRig rig;
        FakeClock &clock = rig.clock;
        rig.w.setStopDelayMs(24 * 3600 * 1000);
        QSignalSpy ended(&rig.w, &MeasurementWriter::maxTimeElapsed);
        QVERIFY(rig.w.start(dataLogger(kSecond, 10 * kSecond).toVariant()));
        const int64_t R = rig.w.referenceStart();
        const Wave ramp = [R](int64_t t) { return double((t - R) / 1000); };
        feed(rig.w, clock, {{&rig.ina, ramp}}, R, R + 8 * kSecond);
        // The end time comes while the last two seconds are still on their way.
        clock.t->store(R + 10 * kSecond + 300000);
        rig.w.processQueue();
        QVERIFY(!rig.w.isRecording());
        QVERIFY(rig.w.isStopPending());
        QCOMPARE(ended.size(), 0);
        // The first look: one late second came meanwhile, short of the end.
        feed(rig.w, clock, {{&rig.ina, ramp}}, R + 8 * kSecond, R + 9 * kSecond);
        clock.t->store(R + 10 * kSecond + 300000);
        rig.w.stopDelayElapsed();
        QCOMPARE(rig.ina.recorder(), &rig.w);
        QCOMPARE(ended.size(), 0);
        // The next look: what came since, if anything. Nothing, past the wait's limit: the stop
        // ends, without a wait for blocks that may never come.
        if (lateUntil > 0)
            feed(rig.w, clock, {{&rig.ina, ramp}}, R + 9 * kSecond, R + lateUntil);
        clock.t->store(R + lookAt);
        rig.w.stopDelayElapsed();
        QCOMPARE(rig.ina.recorder(), nullptr);
        QVERIFY(!rig.w.isStopPending());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(rig.w.endTime(), R + 10 * kSecond);
        const RecorderChannelBuffer &b = *rig.w.channelBuffers()[0];
        QCOMPARE(b.loggedPoints(), points);
        for (int i = 0; i < points; ++i)
            QCOMPARE(int(b.points<int16_t>().current[size_t(i)]), 1000 * i);
        QVERIFY(saveRecording(rig.w, saveInfo("LATE")));
    }

    // A loaded machine may hand nothing over for a while and then the last seconds in one
    // burst: a look in which no channel delivered does not end the stop. A channel that stays
    // short while another one delivers is gone and does not hold it.
    void silentLookKeepsTheStopWaiting_data()
    {
        QTest::addColumn<bool>("otherDelivers");
        QTest::addColumn<int>("points");     // of the first channel
        QTest::newRow("every channel silent, then a burst") << false << 10;
        QTest::newRow("another channel delivers") << true << 8;
    }
    void silentLookKeepsTheStopWaiting()
    {
        QFETCH(bool, otherDelivers);
        QFETCH(int, points);
        // Declared first: the writer reaches its channels until it is gone.
        RecorderTestChannel other(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000,
                                  QStringLiteral("INA-2"));
        ClockedRig rig;
        rig.channels.appendChannel(&other);
        FakeClock &clock = rig.clock;
        rig.w.setStopDelayMs(24 * 3600 * 1000);
        QSignalSpy ended(&rig.w, &MeasurementWriter::maxTimeElapsed);
        QVERIFY(rig.w.start(dataLogger(kSecond, 10 * kSecond).toVariant()));
        const int64_t R = rig.w.referenceStart();
        const Wave ramp = [R](int64_t t) { return double((t - R) / 1000); };
        feed(rig.w, clock, {{&rig.ina, ramp}, {&other, ramp}}, R, R + 8 * kSecond);
        clock.t->store(R + 10 * kSecond + 300000);
        rig.w.processQueue();
        QVERIFY(rig.w.isStopPending());
        // The first look: nothing at all, or the other channel's late seconds.
        if (otherDelivers)
            feed(rig.w, clock, {{&other, ramp}}, R + 8 * kSecond, R + 10 * kSecond + 500000);
        clock.t->store(R + 10 * kSecond + 800000);
        rig.w.stopDelayElapsed();
        QVERIFY(rig.w.isStopPending());
        QCOMPARE(ended.size(), 0);
        // The next look: the burst of both, or the other channel streaming on past the end.
        if (otherDelivers)
            feed(rig.w, clock, {{&other, ramp}}, R + 10 * kSecond + 500000, R + 11 * kSecond);
        else
            feed(rig.w, clock, {{&rig.ina, ramp}, {&other, ramp}}, R + 8 * kSecond, R + 10 * kSecond + 500000);
        clock.t->store(R + 11 * kSecond + 300000);
        rig.w.stopDelayElapsed();
        QVERIFY(!rig.w.isStopPending());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(rig.w.channelBuffers()[0]->loggedPoints(), points);
        QCOMPARE(rig.w.channelBuffers()[1]->loggedPoints(), 10);
    }

    // The power goes while the stop after the end time still waits: the forced save keeps the
    // recording, and no save screen is asked for after it.
    void forcedStopWhileTheEndWaits()
    {
        ClockedRig rig;
        FakeClock &clock = rig.clock;
        rig.w.setStopDelayMs(24 * 3600 * 1000);
        QSignalSpy ended(&rig.w, &MeasurementWriter::maxTimeElapsed);
        QVERIFY(rig.w.start(dataLogger(kSecond, 10 * kSecond).toVariant()));
        const int64_t R = rig.w.referenceStart();
        feed(rig.w, clock, {{&rig.ina, [](int64_t) { return 7.0; }}}, R, R + 9 * kSecond);
        clock.t->store(R + 10 * kSecond + 300000);
        rig.w.processQueue();
        QVERIFY(rig.w.isStopPending());
        rig.w.prepareForcedStop();
        rig.w.finishPendingStop();
        QCOMPARE(rig.ina.recorder(), nullptr);
        QCOMPARE(ended.size(), 0);
        QCOMPARE(rig.w.channelBuffers()[0]->loggedPoints(), 9);
    }

    void ringMemoryKeepsTheNewestPointsOldestFirst()
    {
        ClockedRig rig;
        FakeClock &clock = rig.clock;
        MeasurementData d = dataLogger(kSecond, 10 * kSecond);
        d.useRingMemory = true;
        QSignalSpy ended(&rig.w, &MeasurementWriter::maxTimeElapsed);
        QVERIFY(rig.w.start(d.toVariant()));
        const int64_t R = rig.w.referenceStart();
        const Wave ramp = [R](int64_t t) { return double((t - R) / 1000 % 30000); };
        feed(rig.w, clock, {{&rig.ina, ramp}}, R, R + 25 * kSecond + 500000);
        // It never ends by itself; the elapsed time starts again with every window.
        QVERIFY(rig.w.isRecording());
        QCOMPARE(ended.size(), 0);
        QCOMPARE(rig.w.elapsedSeconds(), 5);
        QVERIFY(rig.w.channelBuffers()[0]->wrapped);
        rig.w.stopRecording();
        QVERIFY(saveRecording(rig.w, saveInfo("RING")));
        const Decoded dec = decodeFamily(*m_root, kDir, "RING");
        QVERIFY(dec.ok);
        const std::vector<uint8_t> bytes = bytesOf(sampleBlock(dec, 0));
        QCOMPARE(bytes.size(), size_t(20));
        std::vector<int> values;
        for (size_t i = 0; i < 10; ++i)
            values.push_back(qFromLittleEndian<qint16>(bytes.data() + 2 * i));
        QCOMPARE(values, (std::vector<int>{16000, 17000, 18000, 19000, 20000, 21000, 22000, 23000,
                                           24000, 25000}));
        // The rows count from the oldest point kept, 16 s after the start the save was given.
        auto header = mapAt(dec.data[dec.data.size() - 2], 1);
        QCOMPARE(intOf(header, "date"), long(R + 16 * kSecond));
        QCOMPARE(intOf(header, "startTimestamp"), long(R + 16 * kSecond));
        QCOMPARE(textOf(header, "startMeasDateTime"), QStringLiteral("05.03.2024 14:07:25"));
        QCOMPARE(intOf(header, "duration"), long(10 * kSecond));
    }

    // Ring memory whose channel fell silent 3 s before the stop while the other streamed on:
    // each channel's points are dated by when they were measured (the value is the ms since the
    // start), the silent one's last seconds are gap points.
    void ringMemoryWithAChannelFallenSilent()
    {
        RecorderTestChannel other(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000,
                                  QStringLiteral("INA-2"));
        ClockedRig rig;
        rig.channels.appendChannel(&other);
        FakeClock &clock = rig.clock;
        MeasurementData d = dataLogger(100000, 10 * kSecond);
        d.useRingMemory = true;
        QVERIFY(rig.w.start(d.toVariant()));
        const int64_t R = rig.w.referenceStart();
        const Wave ms = [R](int64_t t) { return double((t - R) / 1000); };
        feed(rig.w, clock, {{&rig.ina, ms}, {&other, ms}}, R, R + 22 * kSecond + 500000);
        feed(rig.w, clock, {{&other, ms}}, R + 22 * kSecond + 500000, R + 25 * kSecond + 500000);
        rig.w.stopRecording();
        QVERIFY(saveRecording(rig.w, saveInfo("SILENT")));
        const Decoded dec = decodeFamily(*m_root, kDir, "SILENT");
        QVERIFY(dec.ok);
        const int64_t date = intOf(mapAt(dec.data[dec.data.size() - 2], 1), "date");
        std::vector<int> gaps(2, 0);
        for (long channel : {0L, 1L}) {
            const auto block = sampleBlock(dec, channel);
            QVERIFY(block);
            const std::vector<uint8_t> bytes = bytesOf(block);
            QCOMPARE(bytes.size(), size_t(200));
            for (size_t i = 0; i < 100; ++i) {
                const int value = qFromLittleEndian<qint16>(bytes.data() + 2 * i);
                if (value == 32767) {
                    ++gaps[size_t(channel)];
                    continue;
                }
                const int64_t dated = date + intAt(block, 2) + int64_t(i) * 100000;
                const int64_t measured = R + int64_t(value) * 1000;
                QVERIFY2(std::abs(dated - measured) < 100000,
                         qPrintable(QStringLiteral("channel %1, point %2: dated %3 us after it was measured")
                                        .arg(channel).arg(i).arg(dated - measured)));
            }
        }
        QCOMPARE(gaps, (std::vector<int>{30, 0}));
    }

    void fastRateStoresTheAuxInputsRaw()
    {
        FakeClock clock;
        managers::ChannelsManager channels;
        RecorderTestChannel aux(AbstractChannel::FORMAT_AUX, AbstractChannel::DATA_TRIPLETS, 1000, "AUX-1");
        RecorderTestChannel ina(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-1");
        channels.appendChannel(&aux);
        channels.appendChannel(&ina);
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        w.setClock(clock.fn());
        QVERIFY(w.start(dataLogger(100, 10 * kSecond).toVariant()));
        QCOMPARE(aux.dataType(), AbstractChannel::DATA_SINGLE_COUNTS);
        QCOMPARE(aux.samplingPeriod(), 100);
        QCOMPARE(w.channelBuffers()[0]->capacity, 100000);
        QCOMPARE(w.channelBuffers()[1]->capacity, 10000);
        const int64_t R = w.referenceStart();
        const Wave ramp = [R](int64_t t) { return double((t - R) / 100 % 20000); };
        feed(w, clock, {{&aux, ramp}, {&ina, ramp}}, R, R + 500000);
        feed(w, clock, {{&ina, ramp}}, R + 500000, R + kSecond);
        w.stopRecording();
        QVERIFY(saveRecording(w, saveInfo("FAST")));
        // The stop gives the AUX input its triplets back.
        QCOMPARE(aux.dataType(), AbstractChannel::DATA_TRIPLETS);
        QCOMPARE(aux.samplingPeriod(), 1000);
        const Decoded dec = decodeFamily(*m_root, kDir, "FAST");
        QVERIFY(dec.ok);
        QCOMPARE(intAt(sampleBlock(dec, 0), 3), 100L);
        QCOMPARE(intAt(sampleBlock(dec, 1), 3), 1000L);
        QCOMPARE(bytesOf(sampleBlock(dec, 0)).size(), size_t(2 * 5000));
        QCOMPARE(bytesOf(sampleBlock(dec, 1)).size(), size_t(2 * 1000));
        // The INA channel's 1000 points stand for 10000 steps of 100 µs.
        auto header = mapAt(dec.data[dec.data.size() - 2], 1);
        QCOMPARE(intOf(header, "duration"), long(kSecond));
    }

    void recordingsThatCannotBeMadeAreRefused_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int64_t>("interval");
        QTest::addColumn<int64_t>("time");
        QTest::newRow("data logger, interval 0") << 2 << int64_t(0) << 10 * kSecond;
        QTest::newRow("data logger, time 0") << 2 << kSecond << int64_t(0);
        QTest::newRow("data logger, time below one point") << 2 << 30 * kSecond << 10 * kSecond;
        QTest::newRow("data logger beyond the memory") << 2 << int64_t(1000) << 604800 * kSecond;
        QTest::newRow("online at 0 ms") << 7 << int64_t(0) << 60 * kSecond;
        QTest::newRow("online below 1 ms") << 7 << int64_t(999) << 60 * kSecond;
        QTest::newRow("online storage time below one interval") << 7 << 2 * kSecond << kSecond;
    }

    // The online interval's bounds, each beside its neighbour on the other side: the storage
    // time holds two intervals, so only the bound itself can refuse a row.
    void onlineIntervalBounds_data()
    {
        QTest::addColumn<int64_t>("interval");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("999 us, below the 1 ms bound") << int64_t(999) << false;
        QTest::newRow("1 ms, the lower bound") << int64_t(1000) << true;
        QTest::newRow("60 s, the upper bound") << 60 * kSecond << true;
        QTest::newRow("60 s + 1 ms, above the upper bound") << 60 * kSecond + 1000 << false;
    }
    void onlineIntervalBounds()
    {
        QFETCH(int64_t, interval);
        QFETCH(bool, accepted);
        RecorderRig rig;
        MeasurementData d = online(interval);
        d.storageTime = 2 * (60 * kSecond + 1000);
        const bool started = rig.w.start(d.toVariant());
        rig.w.reset();
        QVERIFY2(started == accepted,
                 accepted ? "an interval within 1 ms to 60 s was refused"
                          : "an interval outside 1 ms to 60 s started an online feed");
    }
    void recordingsThatCannotBeMadeAreRefused()
    {
        QFETCH(int, method);
        QFETCH(int64_t, interval);
        QFETCH(int64_t, time);
        RecorderRig rig;
        MeasurementData d;
        d.methodType = method;
        d.storageInterval = interval;
        d.storageTime = time;
        QVERIFY(!rig.w.start(d.toVariant()));
        QVERIFY(!rig.w.hasRecording());
        QVERIFY(!rig.w.isRecording());
        QCOMPARE(rig.ina.recorder(), nullptr);
        QVERIFY(rig.w.channelBuffers().empty());
        QVERIFY(rig.w.start(dataLogger(kSecond, 10 * kSecond).toVariant()));
        rig.w.reset();
    }

    void pretriggerRingsCountAgainstTheMemory()
    {
        RecorderRig rig;
        MeasurementData d = dataLogger(kSecond, 3600 * kSecond, true);
        d.triggerEnable = true;
        d.triggerChannelId = rig.ina.uuid();
        d.pretriggerTime = 1800 * kSecond;
        // 1800001 samples of two bytes and 3 × 3601 points: about 3.6 MB.
        rig.w.setMemoryBudget(3500000);
        QVERIFY(!rig.w.start(d.toVariant()));
        QCOMPARE(rig.ina.recorder(), nullptr);
        rig.w.setMemoryBudget(4000000);
        QVERIFY(rig.w.start(d.toVariant()));
        // The pre-trigger and what other channels may deliver ahead of the crossing.
        QCOMPARE(rig.w.channelBuffers()[0]->pretriggerCapacity, 1802001);
        rig.w.reset();
    }

    void onlineFirstPacketsAtOneHundredMilliseconds()
    {
        ClockedRig rig;
        FakeClock &clock = rig.clock;
        QSignalSpy packets(&rig.w, &MeasurementWriter::onlineData);
        QSignalSpy started(&rig.w, &MeasurementWriter::onlineStarted);
        QVERIFY(rig.w.start(online(100000).toVariant()));
        QCOMPARE(started.size(), 1);
        const int64_t R = rig.w.referenceStart();
        const Wave ramp = [R](int64_t t) { return double((t - R) / 1000); };
        // Points at 0, 100 and 200 ms: the block that holds the third sends them.
        feed(rig.w, clock, {{&rig.ina, ramp}}, R, R + 200000);
        QCOMPARE(packets.size(), 0);
        feed(rig.w, clock, {{&rig.ina, ramp}}, R + 200000, R + 210000);
        QCOMPARE(packets.size(), 1);
        const QByteArray first = packets.first().at(0).toByteArray();
        QCOMPARE(first.size(), 14 + 18);
        const Packet p = Packet::of(first);
        QCOMPARE(p.position, 0);
        QCOMPARE(p.dataType, 0);
        QCOMPARE(p.size, 18);
        QCOMPARE(p.time, uint64_t(0));
        QCOMPARE(p.current, (std::vector<int>{0, 100, 200}));
        // Each point's extremes are those of the samples between two storage times; the
        // stored sample itself opens the next group.
        QCOMPARE(p.minima, (std::vector<int>{0, 1, 101}));
        QCOMPARE(p.maxima, (std::vector<int>{0, 99, 199}));
        feed(rig.w, clock, {{&rig.ina, ramp}}, R + 210000, R + 510000);
        QCOMPARE(packets.size(), 2);
        const Packet second = Packet::of(packets.at(1).at(0).toByteArray());
        QCOMPARE(second.time, uint64_t(300));
        QCOMPARE(second.current, (std::vector<int>{300, 400, 500}));
        QCOMPARE(second.minima, (std::vector<int>{201, 301, 401}));
        QCOMPARE(second.maxima, (std::vector<int>{299, 399, 499}));
        rig.w.stopRecording();
        rig.w.finishPendingStop();
        rig.w.reset();
    }

    void onlinePacketOfSinglePrecision()
    {
        MixRig rig;
        FakeClock &clock = rig.clock;
        MeasurementWriter &w = rig.w;
        RecorderTestChannel &ina = rig.ina;
        RecorderTestChannel &calc = rig.calc;
        QSignalSpy packets(&w, &MeasurementWriter::onlineData);
        QVERIFY(w.start(online(100000).toVariant()));
        const int64_t R = w.referenceStart();
        feed(w, clock, {{&calc, [R](int64_t t) { return double(t - R) / 1000.0 + 0.25; }}}, R, R + 210000);
        QCOMPARE(packets.size(), 1);
        const QByteArray bytes = packets.first().at(0).toByteArray();
        QCOMPARE(bytes.size(), 14 + 36);
        const Packet p = Packet::of(bytes);
        QCOMPARE(p.position, 1);
        QCOMPARE(p.dataType, 6);
        QCOMPARE(p.size, 36);
        float current[3];
        std::memcpy(current, bytes.constData() + 14 + 24, 12);
        QCOMPARE(current[2], 200.25f);
        w.reset();
    }

    void manyPendingPointsLeaveInPiecesOfFiveThousand()
    {
        ClockedRig rig;
        FakeClock &clock = rig.clock;
        QSignalSpy packets(&rig.w, &MeasurementWriter::onlineData);
        QVERIFY(rig.w.start(online(1000).toVariant()));
        const int64_t R = rig.w.referenceStart();
        feed(rig.w, clock, {{&rig.ina, [R](int64_t t) { return double((t - R) / 1000 % 20000); }}},
             R, R + 12 * kSecond, 12 * kSecond);
        QCOMPARE(packets.size(), 3);
        std::vector<int> sizes;
        std::vector<uint64_t> times;
        for (const auto &args : packets) {
            const Packet p = Packet::of(args.at(0).toByteArray());
            sizes.push_back(p.size / 6);
            times.push_back(p.time);
        }
        QCOMPARE(sizes, (std::vector<int>{5000, 5000, 2000}));
        QCOMPARE(times, (std::vector<uint64_t>{0, 5000, 10000}));
        QCOMPARE(Packet::of(packets.at(2).at(0).toByteArray()).current.back(), 11999 % 20000);
        rig.w.reset();
    }

    void engineHandsPacketsToTheHandler()
    {
        ClockedRig rig;
        FakeClock &clock = rig.clock;
        MeasurementManager engine;
        engine.setChannelsManager(&rig.channels);
        engine.initialize();
        engine.writer()->setClock(clock.fn());
        PacketSink sink;
        engine.setOnlineModeHandler(&sink);
        QSignalSpy mode(&engine, &MeasurementManager::setOnlineMode);
        engine.startMeasurement(online(100000).toVariant());
        QCOMPARE(mode.size(), 1);
        QCOMPARE(mode.first().at(0).toBool(), true);
        QVERIFY(engine.isMeasurementRunning());
        const int64_t R = engine.writer()->referenceStart();
        const Wave ramp = [R](int64_t t) { return double((t - R) / 1000); };
        feed(*engine.writer(), clock, {{&rig.ina, ramp}}, R, R + 310000);
        QCOMPARE(sink.packets.size(), size_t(1));
        // Taken back, it gets nothing more.
        engine.clearOnlineModeHandler(&sink);
        feed(*engine.writer(), clock, {{&rig.ina, ramp}}, R + 310000, R + 710000);
        QCOMPARE(sink.packets.size(), size_t(1));
        engine.discardMeasurement();
        QCOMPARE(mode.last().at(0).toBool(), false);
        QCOMPARE(rig.ina.recorder(), nullptr);
    }

    void onlineHeaderWithoutChannels()
    {
        managers::ChannelsManager channels;
        MeasurementManager engine;
        engine.setChannelsManager(&channels);
        QByteArray bytes;
        engine.buildOnlineMeasurementHeader(bytes);
        auto header = std::static_pointer_cast<wrapper::Map>(
            wrapper::decodeCbor(reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size())));
        QVERIFY(header);
        QCOMPARE(header->entries.size(), size_t(15));
        QCOMPARE(textOf(header, "device"), QStringLiteral("Tervano"));
        QCOMPARE(textOf(header, "hwVersion"), QStringLiteral("3.3"));
        QCOMPARE(textOf(header, "fwVersion"), QStringLiteral("25.21.00"));
        QCOMPARE(textOf(header, "name"), QString());
        QCOMPARE(intOf(header, "methodType"), 1L);
        QCOMPARE(textOf(header, "author"), QString());
        QCOMPARE(intOf(header, "date"), 111111111L);
        QCOMPARE(intOf(header, "duration"), 100L);
        QCOMPARE(intOf(header, "startTimestamp"), 111111100L);
        QCOMPARE(textOf(header, "id"), QStringLiteral("UUID"));
        QCOMPARE(textOf(header, "comment"), QStringLiteral("Comment"));
        QCOMPARE(textOf(header, "startMeasDateTime"), QString());
        QCOMPARE(textOf(header, "stopMeasDateTime"), QString());
        QCOMPARE(textOf(header, "CoordinatesLatLong"), QString());
        QVERIFY(std::static_pointer_cast<wrapper::List>(header->entries.at("channels"))->children.empty());
    }

    // Asked from another thread, as the PC link does; the channels are read on theirs.
    void onlineHeaderChannelByChannel()
    {
        managers::ChannelsManager channels;
        RecorderTestChannel aux(AbstractChannel::FORMAT_AUX, AbstractChannel::DATA_TRIPLETS, 1000, "AUX-1");
        RecorderTestChannel calc(AbstractChannel::FORMAT_CALCULATION, AbstractChannel::DATA_FLOAT, 2000, "CALC-1");
        RecorderTestChannel can(AbstractChannel::FORMAT_CAN_SENSOR, AbstractChannel::DATA_SINGLE_COUNTS, 10000, "CAN-1");
        channels.appendChannel(&aux);
        channels.appendChannel(&calc);
        channels.appendChannel(&can);
        MeasurementManager engine;
        engine.setChannelsManager(&channels);
        QByteArray bytes;
        qovii::test::runOnAnotherThread([&] { engine.buildOnlineMeasurementHeader(bytes); });
        auto header = std::static_pointer_cast<wrapper::Map>(
            wrapper::decodeCbor(reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size())));
        QVERIFY(header);
        auto list = std::static_pointer_cast<wrapper::List>(header->entries.at("channels"));
        QCOMPARE(list->children.size(), size_t(3));
        const std::vector<long> types = {0, 4, 0};
        const std::vector<double> periods = {1000.0, 2000.0, 10000.0};
        const double largest = double(std::numeric_limits<float>::max());
        for (size_t i = 0; i < 3; ++i) {
            auto c = std::static_pointer_cast<wrapper::Map>(list->children[i]);
            QCOMPARE(c->entries.size(), size_t(29));
            QCOMPARE(intOf(c, "chandle"), long(i));
            QCOMPARE(intOf(c, "type"), types[i]);
            QCOMPARE(doubleOf(c, "samplingPeriod"), periods[i]);
            QCOMPARE(textOf(c, "hwVersion"), QStringLiteral("1.4"));
            QCOMPARE(textOf(c, "fwVersion"), QStringLiteral("25.21.00"));
            QCOMPARE(doubleOf(c, "maxAlarm"), largest);
            QCOMPARE(doubleOf(c, "minAlarm"), -largest);
            QCOMPARE(doubleOf(c, "maxWarning"), largest);
            QCOMPARE(doubleOf(c, "minWarning"), -largest);
            QCOMPARE(intOf(c, "cloudInterval"), 3600000L);
            QCOMPARE(intOf(c, "filterConstant"), 1L);
            QCOMPARE(intOf(c, "filterType"), 0L);
            QCOMPARE(intOf(c, "module"), 0L);
            QVERIFY(boolOf(c, "active"));
            QVERIFY(!boolOf(c, "cloudDataActive"));
            QVERIFY(!boolOf(c, "filterActive"));
        }
        auto first = std::static_pointer_cast<wrapper::Map>(list->children[0]);
        QCOMPARE(textOf(first, "name"), QStringLiteral("AUX-1"));
        QCOMPARE(textOf(first, "color"), QStringLiteral("#2f5597"));
        QCOMPARE(textOf(first, "description"), QStringLiteral("AUX-1 description"));
        QCOMPARE(textOf(first, "descriptor"), QStringLiteral("AUX-1 description"));
        QCOMPARE(textOf(first, "customUnit"), aux.unitName());
        QCOMPARE(doubleOf(first, "minRange"), -1.0);
        QCOMPARE(doubleOf(first, "maxRange"), 10.0);
        QCOMPARE(doubleOf(first, "fullScale"), 10.0);
        QCOMPARE(doubleOf(first, "offset"), 0.0);
        QCOMPARE(intOf(first, "quantity"), long(aux.quantity()));
        QCOMPARE(intOf(first, "unitType"), long(aux.defaultUnitType()));
        QCOMPARE(intOf(first, "currentUnitType"), long(aux.currentUnitType()));
        QCOMPARE(intOf(first, "decimalPlaces"), long(aux.decimalPlaces()));
    }

private:
    std::unique_ptr<TestDeviceRoot> m_root;
};

QTEST_GUILESS_MAIN(TestDataLoggerRecording)
#include "tst_dataloggerrecording.moc"
