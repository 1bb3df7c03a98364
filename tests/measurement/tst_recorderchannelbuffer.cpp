// Point buffers. Start/stop: grouping, pairwise merge (halving the resolution), leading gaps,
// blocks that begin before the start or end after the stop. Data logger: one point per storage
// time, repeated samples, triplet extremes, leading gaps.
#include "RecorderFixtures.h"
#include "measurement/RecorderChannelBuffer.h"

#include <QtTest>

#include <cmath>
#include <numeric>

namespace {

constexpr uint64_t kStart = 1000000000;

SampleBlockRecord counts(uint64_t ts, int32_t period, std::vector<int16_t> words, int32_t dataType = 0)
{
    SampleBlockRecord e;
    e.timestamp = ts;
    e.dataType = dataType;
    e.formatType = 6;
    e.samplingPeriod = period;
    e.count = static_cast<int32_t>(words.size());
    e.samples = std::move(words);
    return e;
}

SampleBlockRecord floats(uint64_t ts, int32_t period, const std::vector<float> &values)
{
    SampleBlockRecord e;
    e.timestamp = ts;
    e.dataType = 6;
    e.formatType = 4;
    e.samplingPeriod = period;
    e.count = static_cast<int32_t>(values.size());
    e.samples.resize(2 * values.size());
    std::memcpy(e.samples.data(), values.data(), 4 * values.size());
    return e;
}

std::vector<int16_t> ramp(int from, int n)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), static_cast<int16_t>(from));
    return v;
}

using Point = std::array<int, 3>;
Point point(const RecorderChannelBuffer &b, int i)
{
    const auto &p = b.points<int16_t>();
    return {p.current[i], p.minimum[i], p.maximum[i]};
}

RecorderChannelBuffer::Span running() { return {kStart, kStart + 3600000000ull, true}; }

using recorderfixtures::currents;

// An empty data-logger buffer whose next storage time is kStart.
std::unique_ptr<RecorderChannelBuffer> loggerBuffer(bool floatElements, int32_t capacity, bool extremes)
{
    auto b = std::make_unique<RecorderChannelBuffer>(floatElements);
    if (!b->allocate(capacity, extremes, 0))
        return nullptr;
    b->nextStorageTime = int64_t(kStart);
    return b;
}

RecorderChannelBuffer::Storing storing(int64_t interval, bool extremes, bool ring = false)
{
    RecorderChannelBuffer::Storing how;
    how.interval = interval;
    how.extremes = extremes;
    how.ring = ring;
    return how;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<int>)

class TestRecorderChannelBuffer : public QObject
{
    Q_OBJECT

private slots:
    void mergeRuleInt16_data()
    {
        QTest::addColumn<QVector<int>>("first");
        QTest::addColumn<QVector<int>>("second");
        QTest::addColumn<QVector<int>>("merged");
        QTest::newRow("current of the later, widest extremes")
            << QVector<int>{5, 1, 9} << QVector<int>{7, 2, 8} << QVector<int>{7, 1, 9};
        QTest::newRow("gap before a point: a gap is the largest maximum")
            << QVector<int>{32767, 32767, 32767} << QVector<int>{3, 1, 4}
            << QVector<int>{3, 1, 32767};
        QTest::newRow("later point has the extremes")
            << QVector<int>{0, -5, 5} << QVector<int>{1, -9, 9} << QVector<int>{1, -9, 9};
    }
    void mergeRuleInt16()
    {
        QFETCH(QVector<int>, first);
        QFETCH(QVector<int>, second);
        QFETCH(QVector<int>, merged);
        RecorderChannelBuffer b(false, 4);
        auto &p = b.points<int16_t>();
        for (int i = 0; i < 3; ++i) {
            auto &arr = i == 0 ? p.current : i == 1 ? p.minimum : p.maximum;
            arr[0] = int16_t(first[i]);
            arr[1] = int16_t(second[i]);
        }
        b.storedCount = 2;
        b.mergePoints();
        QCOMPARE(b.storedCount, 1);
        QCOMPARE(point(b, 0), (Point{merged[0], merged[1], merged[2]}));
    }

    void mergeRuleFloatNaN()
    {
        const float nan = RecorderChannelBuffer::gapFloat();
        RecorderChannelBuffer b(true, 4);
        auto &p = b.points<float>();
        // Earlier minimum valid, later NaN; then earlier NaN, later valid: the earlier stays.
        p.current = {1.0f, 2.0f, 3.0f, 4.0f, 0.0f};
        p.minimum = {0.5f, nan, nan, 0.25f, 0.0f};
        p.maximum = {1.5f, 2.5f, 3.5f, nan, 0.0f};
        b.storedCount = 4;
        b.mergePoints();
        QCOMPARE(b.storedCount, 2);
        QCOMPARE(p.current[0], 2.0f);
        QCOMPARE(p.minimum[0], 0.5f);
        QCOMPARE(p.maximum[0], 2.5f);
        QVERIFY(std::isnan(p.minimum[1]));
        QCOMPARE(p.maximum[1], 3.5f);
    }

    void leadingGapAndEarlyFirstBlock_data()
    {
        QTest::addColumn<qlonglong>("offset"); // first block's time stamp minus the start, µs
        QTest::addColumn<int>("gapPoints");
        QTest::addColumn<int>("firstValue"); // current value of the first real point
        QTest::addColumn<int>("stored");
        QTest::newRow("250 ms late at 100 ms: 3 gap points") << 250000ll << 3 << 0 << 8;
        QTest::newRow("on time") << 0ll << 0 << 0 << 5;
        QTest::newRow("2.5 periods early: first 3 samples lost") << -250000ll << 0 << 3 << 2;
        QTest::newRow("exactly 2 periods early") << -200000ll << 0 << 2 << 3;
    }
    void leadingGapAndEarlyFirstBlock()
    {
        QFETCH(qlonglong, offset);
        QFETCH(int, gapPoints);
        QFETCH(int, firstValue);
        QFETCH(int, stored);
        RecorderChannelBuffer b(false, 100);
        QCOMPARE(b.processStartStop(counts(kStart + offset, 100000, ramp(0, 5)), running()), -1);
        QCOMPARE(b.storedCount, stored);
        for (int i = 0; i < gapPoints; ++i)
            QCOMPARE(point(b, i), (Point{32767, 32767, 32767}));
        QCOMPARE(point(b, gapPoints), (Point{firstValue, firstValue, firstValue}));
        QVERIFY(!b.firstBlock);
    }

    void blockWhollyBeforeStartIsDropped()
    {
        RecorderChannelBuffer b(false, 100);
        b.processStartStop(counts(kStart - 1000000, 100000, ramp(0, 5)), running());
        QCOMPARE(b.storedCount, 0);
        QVERIFY(b.firstBlock);
        // The next block is treated as the first again: 100 ms late gives one gap point.
        b.processStartStop(counts(kStart + 100000, 100000, ramp(7, 2)), running());
        QCOMPARE(b.storedCount, 3);
        QCOMPARE(point(b, 1), (Point{7, 7, 7}));
    }

    void gapLongerThanBufferIsClamped()
    {
        RecorderChannelBuffer b(false, 10);
        // 100 periods late on a buffer of 10 points.
        b.processStartStop(counts(kStart + 100 * 1000, 1000, ramp(0, 3)), running());
        QVERIFY(b.storedCount <= b.capacity);
        QCOMPARE(b.compressionLevel, 1);
        b.closeOpenGroup();
        QVERIFY(b.storedCount <= b.capacity + 1);
    }

    void halvingWhenFull()
    {
        RecorderChannelBuffer b(false, 8);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(b.processStartStop(counts(kStart + i * 1000, 1000, {int16_t(i)}), running()), -1);
        QCOMPARE(b.storedCount, 8);
        // The ninth sample does not fit: pairs merge, every point now covers two samples.
        QCOMPARE(b.processStartStop(counts(kStart + 8000, 1000, {8}), running()), 1);
        QCOMPARE(b.compressionLevel, 1);
        QCOMPARE(b.storedCount, 4);
        QCOMPARE(b.pendingCount, 1);
        QCOMPARE(point(b, 0), (Point{1, 0, 1}));
        QCOMPARE(point(b, 3), (Point{7, 6, 7}));
        // The tenth closes the group of 8 and 9.
        b.processStartStop(counts(kStart + 9000, 1000, {9}), running());
        QCOMPARE(b.storedCount, 5);
        QCOMPARE(point(b, 4), (Point{9, 8, 9}));
        // Stopped in the middle of a group: that group is the last point, with one sample.
        b.processStartStop(counts(kStart + 10000, 1000, {-4}), running());
        QCOMPARE(b.pendingCount, 1);
        b.closeOpenGroup();
        QCOMPARE(b.storedCount, 6);
        QCOMPARE(point(b, 5), (Point{-4, -4, -4}));
    }

    void fullBufferOfFourChannels()
    {
        // 2666666 points over 4 channels: 666666 each.
        RecorderChannelBuffer b(false, 2666666 / 4);
        QCOMPARE(b.capacity, 666666);
        uint64_t ts = kStart;
        std::vector<int16_t> block(1000, 5);
        for (int i = 0; i < 666; ++i, ts += 1000 * 1000)
            QCOMPARE(b.processStartStop(counts(ts, 1000, block), running()), -1);
        QCOMPARE(b.processStartStop(counts(ts, 1000, std::vector<int16_t>(666, 5)), running()), -1);
        ts += 666 * 1000;
        QCOMPARE(b.storedCount, 666666);
        QCOMPARE(b.processStartStop(counts(ts, 1000, std::vector<int16_t>(10, 5)), running()), 1);
        // 333333 merged points, then the ten new samples as five points of two.
        QCOMPARE(b.storedCount, 333333 + 5);
        QCOMPARE(b.compressionLevel, 1);
    }

    void oddCountJoinsOpenGroup()
    {
        RecorderChannelBuffer b(false, 5);
        for (int i = 0; i < 5; ++i)
            b.processStartStop(counts(kStart + i * 1000, 1000, {int16_t(10 * i)}), running());
        // Five points merge into two; the fifth (40) joins the new open group with weight 1.
        QCOMPARE(b.processStartStop(counts(kStart + 5000, 1000, {50, 60, 70}), running()), 1);
        QCOMPARE(point(b, 0), (Point{10, 0, 10}));
        QCOMPARE(point(b, 1), (Point{30, 20, 30}));
        // 40 + 50 close a group, 60 + 70 the next.
        QCOMPARE(point(b, 2), (Point{50, 40, 50}));
        QCOMPARE(point(b, 3), (Point{70, 60, 70}));
        QCOMPARE(b.storedCount, 4);
        QCOMPARE(b.pendingCount, 0);
    }

    void fullBufferWithOpenGroupKeepsFinalPoint()
    {
        RecorderChannelBuffer b(false, 4);
        for (int i = 0; i < 4; ++i)
            b.processStartStop(counts(kStart + i * 1000, 1000, {int16_t(i)}), running());
        b.processStartStop(counts(kStart + 4000, 1000, {4, 5, 6, 7, 8}), running());
        QCOMPARE(b.compressionLevel, 1);
        QCOMPARE(b.storedCount, 4);
        QCOMPARE(b.pendingCount, 1);
        b.closeOpenGroup();
        QCOMPARE(b.storedCount, 5); // the reserved element beyond the capacity
        QCOMPARE(point(b, 4), (Point{8, 8, 8}));
    }

    void samplesAfterTheStop_data()
    {
        QTest::addColumn<qlonglong>("blockStart"); // relative to the end time, µs
        QTest::addColumn<int>("taken");
        QTest::newRow("after the end") << 1000ll << 0;
        QTest::newRow("straddles the end") << -2000ll << 2;
        QTest::newRow("ends before the end") << -9000ll << 5;
    }
    void samplesAfterTheStop()
    {
        QFETCH(qlonglong, blockStart);
        QFETCH(int, taken);
        RecorderChannelBuffer b(false, 100);
        b.processStartStop(counts(kStart, 1000, {1}), running());
        const uint64_t end = kStart + 50000;
        b.processStartStop(counts(end + blockStart, 1000, ramp(0, 5)), {kStart, end, false});
        QCOMPARE(b.storedCount, 1 + taken);
    }

    void tripletsCarryTheirExtremes()
    {
        RecorderChannelBuffer b(false, 100);
        b.processStartStop(counts(kStart, 1000, {10, 5, 15, 20, 18, 22, 30, 1, 40}, 1), running());
        QCOMPARE(b.storedCount, 3);
        QCOMPARE(point(b, 0), (Point{10, 5, 15}));
        // A group opens with the extremes of the triplet that closed the previous one.
        QCOMPARE(point(b, 1), (Point{20, 5, 22}));
        QCOMPARE(point(b, 2), (Point{30, 1, 40}));
    }

    void foreignBlocksAreDropped_data()
    {
        QTest::addColumn<bool>("floatBuffer");
        QTest::addColumn<int>("dataType");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("words");
        QTest::newRow("float block into int16 buffer") << false << 6 << 2 << 4;
        QTest::newRow("counts into float buffer") << true << 0 << 2 << 2;
        QTest::newRow("unknown data type") << false << 3 << 2 << 2;
        QTest::newRow("count beyond the copied words") << false << 0 << 9 << 2;
        QTest::newRow("empty") << false << 0 << 0 << 0;
    }
    void foreignBlocksAreDropped()
    {
        QFETCH(bool, floatBuffer);
        QFETCH(int, dataType);
        QFETCH(int, count);
        QFETCH(int, words);
        RecorderChannelBuffer b(floatBuffer, 10);
        SampleBlockRecord e = counts(kStart, 1000, std::vector<int16_t>(size_t(words), 1), dataType);
        e.count = count;
        QCOMPARE(b.processStartStop(e, running()), -1);
        QCOMPARE(b.storedCount, 0);
    }

    void floatPointsInterleaveLittleEndian()
    {
        RecorderChannelBuffer b(true, 10);
        b.processStartStop(floats(kStart, 1000, {1.0f, 10.0f}), running());
        QCOMPARE(b.storedCount, 2);
        QByteArray out(24, 0);
        b.interleave(0, 2, reinterpret_cast<uint8_t *>(out.data()));
        QCOMPARE(out.toHex(), QByteArray("0000803f0000803f0000803f000020410000204100002041"));
    }

    // A storage interval shorter than the sampling period stores each sample once per storage
    // time in its slot.
    void loggerRepeatsASampleOverItsSlot()
    {
        auto buffer = loggerBuffer(false, 100, false);
        QVERIFY(buffer);
        RecorderChannelBuffer &b = *buffer;
        const auto how = storing(1000, false);
        QCOMPARE(b.processLogger(counts(kStart, 10000, {5, 6, 7}), how), RecorderChannelBuffer::Stored::Done);
        QCOMPARE(b.loggedPoints(), 30);
        std::vector<int> repeated;
        for (int x : {5, 6, 7})
            repeated.insert(repeated.end(), 10, x);
        QCOMPARE(currents(b, 0, 30), repeated);
        QCOMPARE(b.nextStorageTime, int64_t(kStart) + 30000);
    }

    // Triplets bring their own extremes: a point's group holds the triplets since the point
    // before, and the triplet that stores a point opens the next group.
    void loggerTripletExtremes()
    {
        auto buffer = loggerBuffer(false, 10, true);
        QVERIFY(buffer);
        RecorderChannelBuffer &b = *buffer;
        const auto how = storing(2000, true);
        b.processLogger(counts(kStart, 1000, {10, 5, 15, 20, 1, 25, 30, 28, 40, 40, 35, 50}, 1), how);
        b.processLogger(counts(kStart + 4000, 1000, {50, 45, 60}, 1), how);
        QCOMPARE(b.loggedPoints(), 3);
        QCOMPARE(point(b, 0), (Point{10, 5, 15}));
        QCOMPARE(point(b, 1), (Point{30, 1, 25}));
        QCOMPARE(point(b, 2), (Point{50, 28, 50}));
    }

    void loggerFirstBlockAfterTheStartGivesGapPoints()
    {
        auto buffer = loggerBuffer(true, 10, true);
        QVERIFY(buffer);
        RecorderChannelBuffer &b = *buffer;
        const auto how = storing(1000, true);
        b.processLogger(floats(kStart + 2500, 1000, {1.5f, 2.5f}), how);
        QCOMPARE(b.loggedPoints(), 5);
        const auto &p = b.points<float>();
        for (int i = 0; i < 3; ++i) {
            uint32_t bits[3];
            std::memcpy(&bits[0], &p.current[size_t(i)], 4);
            std::memcpy(&bits[1], &p.minimum[size_t(i)], 4);
            std::memcpy(&bits[2], &p.maximum[size_t(i)], 4);
            QCOMPARE(bits[0], 0x7FC00000u);
            QCOMPARE(bits[1], 0x7FC00000u);
            QCOMPARE(bits[2], 0x7FC00000u);
        }
        // The samples whose slots hold the storage times 3 and 4 ms; the grid stays.
        QCOMPARE(p.current[3], 1.5f);
        QCOMPARE(p.current[4], 2.5f);
        QCOMPARE(b.nextStorageTime, int64_t(kStart) + 5000);
    }

    // A channel whose first block comes 4 ms after the start of a 10 ms data logger: each point
    // holds the sample measured at the time it is dated by (its index times the interval), as
    // the points of a channel that started on time do. The sample's value is its time in ms.
    void loggerLateFirstBlockStoresTheSamplesOfItsTimes()
    {
        auto buffer = loggerBuffer(false, 10, false);
        QVERIFY(buffer);
        RecorderChannelBuffer &b = *buffer;
        const auto how = storing(10000, false);
        std::vector<int16_t> first, second;
        for (int16_t ms = 4; ms < 17; ++ms)
            first.push_back(ms);
        for (int16_t ms = 17; ms < 44; ++ms)
            second.push_back(ms);
        b.processLogger(counts(kStart + 4000, 1000, first), how);
        b.processLogger(counts(kStart + 17000, 1000, second), how);
        QCOMPARE(b.loggedPoints(), 5);
        const auto &p = b.points<int16_t>();
        QCOMPARE(p.current[0], RecorderChannelBuffer::kGap16);
        for (int i = 1; i < 5; ++i)
            QCOMPARE(int(p.current[size_t(i)]), 10 * i);
    }

    // Without ring memory a full buffer ends the storing; with it the oldest points go.
    void loggerFullBuffer_data()
    {
        QTest::addColumn<bool>("ring");
        QTest::addColumn<int>("stored");
        QTest::addColumn<std::vector<int>>("points");
        QTest::newRow("without ring memory") << false << 4 << std::vector<int>{0, 1, 2, 3};
        QTest::newRow("with ring memory") << true << 4 << std::vector<int>{4, 5, 2, 3};
    }
    void loggerFullBuffer()
    {
        QFETCH(bool, ring);
        QFETCH(int, stored);
        QFETCH(std::vector<int>, points);
        auto buffer = loggerBuffer(false, 4, false);
        QVERIFY(buffer);
        RecorderChannelBuffer &b = *buffer;
        const auto how = storing(1000, false, ring);
        const auto result = b.processLogger(counts(kStart, 1000, ramp(0, 6)), how);
        QCOMPARE(result, ring ? RecorderChannelBuffer::Stored::Done : RecorderChannelBuffer::Stored::Ended);
        QCOMPARE(b.loggedPoints(), stored);
        QCOMPARE(b.wrapped, ring);
        QCOMPARE(currents(b, 0, 4), points);
        b.unwrap();
        QCOMPARE(currents(b, 0, 4), ring ? (std::vector<int>{2, 3, 4, 5}) : points);
    }
};

QTEST_GUILESS_MAIN(TestRecorderChannelBuffer)
#include "tst_recorderchannelbuffer.moc"
