/*
 * Checks the scaling of raw 16-bit counts to values, a moving-average filter and a byte copy that
 * tolerates null pointers. A function ending in _data fills a table, and Qt Test runs the function
 * of the same name once per row, so column names and types must agree on both sides; a mismatch
 * shows only at run time. The filter works in place: a sample goes in by reference and comes back
 * as the mean over 4 * depth + 1 slots, where slots not yet fed count as zero.
 */
#include "Util/Common/ValueFilter.h"
#include "Util/Common/ValueUtils.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kLowest = std::numeric_limits<double>::lowest();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

class TestValueFilter : public QObject
{
    Q_OBJECT
private slots:
    void rawCount_data();
    void rawCount();
    void filterSequence_data();
    void filterSequence();
    void setSizeContinuesFromSlotZero_data();
    void setSizeContinuesFromSlotZero();
    void depthOutsideIndexRangeIsClamped_data();
    void depthOutsideIndexRangeIsClamped();
    void ownedByParent();
    void copyBytes_data();
    void copyBytes();
};

// Counts from -20000 to 20000 span min to max, and up to 21999 either way they still scale
// linearly beyond the range. From 22000 on, the count becomes a marker value instead. For 21999
// over 0 to 100: 100 * 41999 / 40000 = 104.9975.
void TestValueFilter::rawCount_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("expected");
    QTest::newRow("no value 0x7FFF") << 32767 << 0.0 << 100.0 << kNaN;
    // The two ends of the 16-bit range are not symmetric: -32768 means no value, while its
    // neighbour -32767 is already under range.
    QTest::newRow("no value 0x8000") << -32768 << 0.0 << 100.0 << kNaN;
    QTest::newRow("over range 22000") << 22000 << 0.0 << 100.0 << kMax;
    QTest::newRow("over range 32766") << 32766 << 0.0 << 100.0 << kMax;
    QTest::newRow("under range -22000") << -22000 << 0.0 << 100.0 << kLowest;
    QTest::newRow("under range -32767") << -32767 << 0.0 << 100.0 << kLowest;
    QTest::newRow("21999 still scales") << 21999 << 0.0 << 100.0 << 104.9975;
    QTest::newRow("-21999 still scales") << -21999 << 0.0 << 100.0 << -4.9975;
    QTest::newRow("range minimum") << -20000 << -1.5 << 2.5 << -1.5;
    QTest::newRow("range maximum") << 20000 << -1.5 << 2.5 << 2.5;
    QTest::newRow("middle") << 0 << -1.5 << 2.5 << 0.5;
    QTest::newRow("quarter") << -10000 << 0.0 << 400.0 << 100.0;
    QTest::newRow("min equals max") << 12345 << 7.0 << 7.0 << 7.0;
    // Min may be larger than max; the formula then simply runs downwards: (-10 - 10) * 40000 /
    // 40000 + 10 = -10.
    QTest::newRow("inverted range") << 20000 << 10.0 << -10.0 << -10.0;
}

void TestValueFilter::rawCount()
{
    QFETCH(int, raw);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, expected);
    const int16_t count = int16_t(raw);
    const double value = util::rawCountToValue(count, min, max);
    // NaN compares unequal to everything, itself included, so this case has to be sorted out
    // before the comparisons below.
    if (std::isnan(expected)) {
        QVERIFY(std::isnan(value));
    } else if (expected == kMax || expected == kLowest || raw == -20000) {
        // The marker codes must not reach the formula check: 22000 over 0 to 100 would scale to
        // 105, not to kMax.
        QCOMPARE(value, expected); // exact codes, and the range minimum is exact
    } else {
        QVERIFY2(std::fabs(value - expected) <= 1e-12 * std::max(1.0, std::fabs(expected)),
                 QByteArray::number(value, 'g', 17).constData());
        // Exactly the stored files' arithmetic order.
        QCOMPARE(value, (max - min) * double(raw + 20000) / 40000.0 + min);
    }
}

// Depth 1 gives five slots that start at zero, so a constant 10 climbs by 10 / 5 = 2 per sample
// until the fifth one fills the ring. In the wrap row the sixth sample replaces the oldest 5,
// giving (4 * 5 + 10) / 5 = 6.
void TestValueFilter::filterSequence_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QVector<double>>("input");
    QTest::addColumn<QVector<double>>("output");
    QTest::newRow("depth 1 constant rises from zero")
        << 1 << QVector<double>{10, 10, 10, 10, 10, 10, 10}
        << QVector<double>{2, 4, 6, 8, 10, 10, 10};
    QTest::newRow("depth 0 passes through")
        << 0 << QVector<double>{3.5, -1, 1e300, 0} << QVector<double>{3.5, -1, 1e300, 0};
    QTest::newRow("depth 1 ring wraps")
        << 1 << QVector<double>{5, 5, 5, 5, 5, 10, 10}
        << QVector<double>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("depth 2 nine slotTotal")
        << 2 << QVector<double>{9, 9, 9, 9, 9, 9, 9, 9, 9, 9}
        << QVector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
}

void TestValueFilter::filterSequence()
{
    QFETCH(int, depth);
    QFETCH(QVector<double>, input);
    QFETCH(QVector<double>, output);
    util::ValueFilter filter(depth);
    QCOMPARE(filter.slotCount(), std::size_t(4 * depth + 1));
    for (int i = 0; i < input.size(); ++i) {
        double v = input[i];
        filter.filter(v);
        // qFuzzyCompare is relative and does not work when one side is zero; adding 1 to both
        // sides keeps the zero sample of the depth 0 row comparable.
        QVERIFY2(qFuzzyCompare(v + 1.0, output[i] + 1.0), qPrintable(QString::number(i)));
        // With a single slot the index has nowhere to go and must stay at 0 after each sample.
        if (depth == 0)
            QCOMPARE(filter.index(), uint8_t(0));
    }
}

void TestValueFilter::setSizeContinuesFromSlotZero_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("grow 1 to 3") << 1 << 3;
    QTest::newRow("shrink 3 to 1") << 3 << 1;
    QTest::newRow("to 0") << 2 << 0;
    QTest::newRow("same") << 2 << 2;
}

// After a resize the slots all hold what slot 0 held, here 7, and the next sample replaces one of
// them. Growing to depth 3 and feeding 20 gives (12 * 7 + 20) / 13 = 8; resizing to depth 0
// returns the 20 itself.
void TestValueFilter::setSizeContinuesFromSlotZero()
{
    QFETCH(int, from);
    QFETCH(int, to);
    util::ValueFilter filter(from);
    // Slot 0 gets 7, the rest other values; the index ends somewhere in the middle.
    const double samples[] = {7, 1, 2, 3};
    // Four samples are fewer than the five slots of the smallest starting depth, so the ring does
    // not wrap and slot 0 still holds the 7.
    for (double s : samples) {
        double v = s;
        filter.filter(v);
    }
    filter.setSize(to);
    QCOMPARE(filter.depth(), to);
    QCOMPARE(filter.slotCount(), std::size_t(4 * to + 1));
    QCOMPARE(filter.index(), uint8_t(0));
    const double v = 7.0;
    const double s = 20.0;
    double out = s;
    filter.filter(out);
    QVERIFY(qFuzzyCompare(out, (4 * to * v + s) / (4 * to + 1)));
}

// The index is a uint8_t, which sets the limit: depth 63 needs 4 * 63 + 1 = 253 slots and fits,
// depth 64 would need 257. Negative depths become 0, a single slot.
void TestValueFilter::depthOutsideIndexRangeIsClamped_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("depth");
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("largest served") << 63 << 63;
    QTest::newRow("64") << 64 << 63;
    QTest::newRow("huge") << 1000000 << 63;
}

void TestValueFilter::depthOutsideIndexRangeIsClamped()
{
    QFETCH(int, requested);
    QFETCH(int, depth);
    const std::size_t slotTotal = std::size_t(4 * depth + 1);
    util::ValueFilter built(requested);
    util::ValueFilter resized(1);
    resized.setSize(requested);
    // The constructor and setSize() have to clamp alike, so the same checks run on a filter made
    // by each way.
    for (util::ValueFilter *filter : {&built, &resized}) {
        QCOMPARE(filter->depth(), depth);
        QCOMPARE(filter->slotCount(), slotTotal);
        // Every slot is reachable: after one full turn of a constant the mean is that constant.
        double out = 0;
        // Two full turns and three more samples make the index wrap twice, so a wrap at the wrong
        // place shows up as an index outside the slots.
        for (std::size_t i = 0; i < 2 * slotTotal + 3; ++i) {
            out = 1.0;
            filter->filter(out);
            QVERIFY(filter->index() < slotTotal);
        }
        QCOMPARE(out, 1.0);
    }
}

// The filter is a heap object that is not deleted here; the parent does it at the end of the inner
// scope. QPointer clears itself when its object dies, which makes the deletion visible afterwards.
void TestValueFilter::ownedByParent()
{
    QPointer<util::ValueFilter> filter;
    {
        QObject channel;
        filter = new util::ValueFilter(2, &channel);
        QCOMPARE(filter->parent(), &channel);
    }
    QVERIFY(filter.isNull());
}

void TestValueFilter::copyBytes_data()
{
    QTest::addColumn<bool>("nullDestination");
    QTest::addColumn<bool>("nullSource");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("copies") << false << false << 3 << QByteArray("abcxx");
    QTest::newRow("length 0") << false << false << 0 << QByteArray("xxxxx");
    QTest::newRow("null source") << false << true << 3 << QByteArray("xxxxx");
    QTest::newRow("null destination") << true << false << 3 << QByteArray("xxxxx");
}

// A null pointer on either side makes copyBytes() return null and leave the destination as it was.
// Length 0 also copies nothing but still returns the destination, so the result tells the two
// cases apart.
void TestValueFilter::copyBytes()
{
    QFETCH(bool, nullDestination);
    QFETCH(bool, nullSource);
    QFETCH(int, length);
    QFETCH(QByteArray, expected);
    QByteArray destination("xxxxx");
    const char *source = "abcde";
    void *to = nullDestination ? nullptr : destination.data();
    void *result = util::copyBytes(to, nullSource ? nullptr : source, std::size_t(length));
    QCOMPARE(result, (nullDestination || nullSource) ? nullptr : to);
    QCOMPARE(destination, expected);
}

QTEST_GUILESS_MAIN(TestValueFilter)
#include "tst_valuefilter.moc"
