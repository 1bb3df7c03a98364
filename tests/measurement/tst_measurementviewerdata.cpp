#include "StoredFamily.h"
#include "TestDeviceRoot.h"

#include "Util/Common/ValueUtils.h"
#include "channels/AbstractUnit.h"
#include "channels/UnitManager.h"
#include "measurement/MeasurementBlockReader.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementLoadDataList.h"

#include "Util/Common/FileCalls.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <limits>

using namespace storedfamily;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOVII_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QOVII_SANITIZER_ALLOCATOR 1
#endif
#endif
#ifdef QOVII_SANITIZER_ALLOCATOR
// The sanitizer's allocator takes malloc's place; it counts what it hands out itself.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {
constexpr int kPressure = 2;

// Bytes the process holds from its allocator now.
size_t allocatedBytes()
{
#ifdef QOVII_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
}

// The viewer's data: channel records and chart points from a measurement's data file, the
// damaged files it refuses, and the load in slices.
class TestMeasurementViewerData : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDeviceRoot> m_root;
    QString m_dir;

    // The folder as the lists pass it: with a trailing slash.
    QString folder() const { return m_dir + "/"; }

    bool load(MeasurementLoadDataList &v, const QList<QByteArray> &blocks, const QString &name = "M")
    {
        writeData(m_dir, name, blocks);
        return v.loadDataFromFile(folder(), name);
    }

private slots:
    void cleanup() { m_root.reset(); }
    void init()
    {
        m_root = std::make_unique<TestDeviceRoot>();
        m_dir = m_root->path("/mnt/mntuser/data/Measurements");
        UnitManager::setGlobalUnit(kPressure, 0);
    }

    void gapsLeaveNoPoints()
    {
        MeasurementLoadDataList v;
        QVERIFY(load(v, {version(), channel(0, channelMap("A")),
                         samples(0, 0, 1000, 1, counts({0x7FFF, 1000, 0x7FFF})),
                         header(headerMap(1, nullptr)), checksum()}));
        const auto points = v.points(0);
        QCOMPARE(points.size(), 1);
        QCOMPARE(points[0].x(), 1.0);
        QCOMPARE(points[0].y(), util::rawCountToValue(1000, -1, 10));
        const LoadedChannel r = v.channelRecords().value(0);
        QCOMPARE(r.pointCount, 1ull);
        QCOMPARE(r.timeCursor, 3000ll);
        QCOMPARE(r.blockPeriod, 1000ull);
        QCOMPARE(v.duration(), 5000000ll);
        QCOMPARE(v.methodType(), 1);
        QCOMPARE(v.startText(), std::string("01.02.2026 10:11:12"));
    }

    // x per encoding: single counts keep fractions of a millisecond, the rest are whole ms.
    void encodings_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVector<QPointF>>("expected");
        const double v1 = util::rawCountToValue(-20000, -1, 10), v2 = util::rawCountToValue(20000, -1, 10);
        QTest::newRow("counts 1.5 ms") << 1 << counts({-20000, 20000})
                                       << QVector<QPointF>{{0.25, v1}, {1.75, v2}};
        QTest::newRow("triplets take the first word") << 2 << counts({-20000, 5, 6, 0x7FFF, 0x7FFF, 0x7FFF, 20000, 1, 2})
                                                      << QVector<QPointF>{{0, v1}, {3, v2}};
        QTest::newRow("floats, infinities to the display range")
            << 9 << floats({1.5f, std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY})
            << QVector<QPointF>{{0, 1.5}, {3, 11.1}, {4, -2.1}};
        QTest::newRow("float triplets") << 10 << floats({2.0f, 0, 0, NAN, NAN, NAN, 3.0f, 1, 1})
                                        << QVector<QPointF>{{0, 2.0}, {3, 3.0}};
        QTest::newRow("over and under range counts") << 1 << counts({22000, -22000, int16_t(0x8000)})
                                                     << QVector<QPointF>{{0.25, 11.1}, {1.75, -2.1}, {3.25, std::nan("")}};
        QTest::newRow("unknown flags") << 3 << counts({1, 2, 3}) << QVector<QPointF>{};
        QTest::newRow("odd byte left over") << 1 << counts({-20000}).append('\x01') << QVector<QPointF>{{0.25, v1}};
    }
    void encodings()
    {
        QFETCH(int, flags);
        QFETCH(QByteArray, bytes);
        QFETCH(QVector<QPointF>, expected);
        MeasurementLoadDataList v;
        // Period 1.5 ms from 250 µs: single counts keep the fraction, the rest whole ms.
        QVERIFY(load(v, {version(), channel(0, channelMap("A")), samples(0, 250, 1500, flags, bytes)}));
        const auto points = v.points(0);
        QCOMPARE(points.size(), expected.size());
        for (int k = 0; k < points.size(); ++k) {
            QCOMPARE(points[k].x(), expected[k].x());
            if (std::isnan(expected[k].y()))
                QVERIFY(std::isnan(points[k].y()));
            else
                QVERIFY2(qFuzzyCompare(points[k].y(), expected[k].y()), qPrintable(QString::number(points[k].y())));
        }
    }

    // Values go into the global unit of their quantity.
    void convertsToGlobalUnit()
    {
        UnitManager::setGlobalUnit(kPressure, 4); // mbar
        MeasurementLoadDataList v;
        QVERIFY(load(v, {version(), channel(0, channelMap("P", kPressure)), samples(0, 0, 1000, 9, floats({1.5f}))}));
        QCOMPARE(v.points(0).value(0).y(), 1500.0);
        v.setChannelSelectedCurve(0);
        QCOMPARE(v.unitOfCurrentSelectedChannel(), QStringLiteral("mbar"));
        // Selected channel without a record: no unit.
        v.clearItems();
        QCOMPARE(v.unitOfCurrentSelectedChannel(), QString());
    }

    // Every key of the channel block is required, in its kind.
    void channelKeysRequired_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("wrongKind");
        for (const char *key : {"type", "name", "description", "quantity", "unitType", "currentUnitType",
                                "customUnit", "fullScale", "minRange", "maxRange", "samplingPeriod", "color",
                                "offset", "decimalPlaces"}) {
            QTest::newRow(key) << QString(key) << false;
            QTest::newRow(QByteArray(key) + " of another kind") << QString(key) << true;
        }
    }
    void channelKeysRequired()
    {
        QFETCH(QString, key);
        QFETCH(bool, wrongKind);
        auto map = channelMap("B");
        if (wrongKind)
            map->entries[key.toStdString()] = key == "name" || key == "description" || key == "customUnit" || key == "color"
                                                  ? i(1) : t("1");
        else
            map->entries.erase(key.toStdString());
        MeasurementLoadDataList v;
        QVERIFY(!load(v, {version(), channel(0, channelMap("A")), channel(1, map), header(headerMap(1, nullptr))}));
        // What was read before the damage stays until clearItems.
        QCOMPARE(v.channelRecords().size(), 1);
    }

    void damaged_data()
    {
        QTest::addColumn<QString>("fault");
        for (const char *f : {"zero length", "wrong magic", "no index", "checksum alone",
                              "header without map", "header without duration", "sample block short",
                              "sample bytes a text", "not CBOR", "pair beyond the file", "block too long",
                              "a map, not a list", "empty list", "samples cut short", "samples beyond the block"})
            QTest::newRow(f) << QString(f);
    }
    void damaged()
    {
        QFETCH(QString, fault);
        auto h = headerMap(1, nullptr);
        if (fault == "header without duration")
            h->entries.erase("duration");
        QList<QByteArray> blocks{version(), channel(0, channelMap("A")), samples(0, 0, 1000, 1, counts({1, 2})),
                                 fault == "header without map" ? cbor(list({i(2)})) : header(h),
                                 fault == "checksum alone" ? cbor(list({i(1)})) : checksum()};
        if (fault == "sample block short")
            blocks[2] = cbor(list({i(4), i(0), i(0), i(1000), i(1)}));
        if (fault == "sample bytes a text")
            blocks[2] = cbor(list({i(4), i(0), i(0), i(1000), i(1), t("ab")}));
        if (fault == "not CBOR")
            blocks[2] = QByteArray("\x9f\x01", 2);
        if (fault == "a map, not a list")
            blocks[2] = cbor(headerMap(1, nullptr));
        if (fault == "empty list")
            blocks[2] = cbor(list({}));
        if (fault == "samples cut short")
            blocks[2].chop(1);
        if (fault == "samples beyond the block") // the samples' length counts the next block's bytes
            blocks[2][blocks[2].size() - 5] = char(blocks[2][blocks[2].size() - 5] + 1);
        auto pairs = pairsOf(blocks);
        if (fault == "zero length")
            pairs[2].length = 0;
        if (fault == "pair beyond the file")
            pairs[4].length += 1;
        if (fault == "block too long")
            pairs[4].length = 70000;
        writeData(m_dir, "M", blocks, false, &pairs);
        if (fault == "wrong magic")
            writeFile(m_dir + "/M.dwco.index", "dwco" + QByteArray(36, 'a'));
        if (fault == "no index")
            QFile::remove(m_dir + "/M.dwco.index");

        MeasurementLoadDataList v;
        QSignalSpy corrupted(&v, &MeasurementLoadDataList::measurementCorupted);
        QSignalSpy finished(&v, &MeasurementLoadDataList::measurementsDataLoadedFinsihed);
        QSignalSpy popUps(&v, &MeasurementLoadDataList::signalPopUpMessage);
        v.loadMeasurementDataFromFile(folder(), "M");
        QTRY_COMPARE(corrupted.count(), 1);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(popUps.count(), 3);
        QCOMPARE(popUps.at(1).at(0).toString(), QStringLiteral("Messung ist beschädigt"));
        QCOMPARE(popUps.at(1).at(1).value<managers::MessageType>(), managers::Warning);
        QCOMPARE(popUps.at(2).at(1).value<managers::MessageType>(), managers::RemoveInProgress);
    }

    // A sample block in the writer's plain form is read without the tree decoder; every other
    // form the decoder takes must give the same points, and each channel's array is sized once
    // for all of its blocks.
    void sampleBlockForms_data()
    {
        QTest::addColumn<QByteArray>("block");
        const QByteArray values = counts({1000, 0x7FFF, -3000});
        // CBOR heads by hand: major type, then the argument in the given number of bytes.
        const auto head = [](int major, uint64_t argument, int width = 0) {
            QByteArray out;
            const int info = width == 0 ? int(argument) : 23 + (width == 1 ? 1 : width == 2 ? 2 : width == 4 ? 3 : 4);
            out.append(char((major << 5) | info));
            for (int k = width - 1; k >= 0; --k)
                out.append(char((argument >> (8 * k)) & 0xFF));
            return out;
        };
        const QByteArray fields = cbor(i(4)) + cbor(i(0)) + cbor(i(2000)) + cbor(i(1000)) + cbor(i(1));
        QTest::newRow("plain") << samples(0, 2000, 1000, 1, values);
        QTest::newRow("eight-byte integers")
            << head(4, 6) + head(0, 4, 8) + head(0, 0, 8) + head(0, 2000, 8) + head(0, 1000, 8) + head(0, 1, 8)
                   + head(2, uint64_t(values.size()), 2) + values;
        // Channel, period and flags are taken by their low bits.
        QTest::newRow("wide channel, period and flags")
            << samples(-256, 2000, (int64_t(1) << 32) + 1000, 0x101, values);
        QTest::newRow("seventh element") << head(4, 7) + fields + head(2, uint64_t(values.size())) + values + cbor(i(9));
        QTest::newRow("samples in chunks") << head(4, 6) + fields + QByteArray("\x5f", 1) + head(2, 2) + values.left(2)
                                                  + head(2, 4) + values.mid(2) + QByteArray("\xff", 1);
        QTest::newRow("byte after the list") << samples(0, 2000, 1000, 1, values) + QByteArray(1, '\0');
    }
    void sampleBlockForms()
    {
        QFETCH(QByteArray, block);
        MeasurementLoadDataList v;
        QVERIFY(load(v, {version(), channel(0, channelMap("A")), block, samples(0, 5000, 1000, 1, counts({0})),
                         channel(1, channelMap("B")), samples(1, 0, 1000, 2, counts({1, 2, 3}))}));
        const auto points = v.points(0);
        QCOMPARE(points.size(), 3);
        QCOMPARE(points[0], QPointF(2, util::rawCountToValue(1000, -1, 10)));
        QCOMPARE(points[1], QPointF(4, util::rawCountToValue(-3000, -1, 10)));
        QCOMPARE(points[2], QPointF(5, util::rawCountToValue(0, -1, 10)));
        QCOMPARE(v.channelRecords().value(0).blockPeriod, 1000ull);
        QCOMPARE(v.points(1).size(), 1);
        // Sized once, for the points the blocks hold.
        QCOMPARE(v.pointTable().value(0).capacity(), 3);
        QCOMPARE(v.pointTable().value(1).capacity(), 1);
    }

    // The blocks are kept as read: the records are complete at once, single points are read from
    // the blocks, and the points decoded when asked for are the same. A block appended later
    // comes after them; a load without clearing keeps the points of channels the new file lacks.
    // Gaps are counted four values at a time: a gap in every lane and every tail length.
    void gapsAtEveryPosition()
    {
        for (int length = 0; length <= 11; ++length) {
            for (int pattern = 0; pattern < (1 << length); ++pattern) {
                std::vector<int16_t> values;
                int points = 0;
                for (int k = 0; k < length; ++k) {
                    const bool gap = pattern & (1 << k);
                    // Neighbours of the gap code in every lane: a carry must not make a gap.
                    values.push_back(gap ? int16_t(0x7FFF) : int16_t(k % 3 == 0 ? 0x7FFE : k % 3 == 1 ? -1 : 0x7F7F));
                    points += gap ? 0 : 1;
                }
                const QByteArray bytes = counts(values);
                const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
                QCOMPARE(measurementblocks::countPoints(1, data, size_t(bytes.size())), uint64_t(points));
                // An odd byte at the end is no value.
                QCOMPARE(measurementblocks::countPoints(1, data, size_t(bytes.size()) + (length > 0 ? -1 : 0)),
                         uint64_t(points - (length > 0 && !(pattern & (1 << (length - 1))) ? 1 : 0)));
            }
        }
    }

    // The data file is read in windows of a megabyte: blocks on every side of a window's edge,
    // pairs in shuffled order and one offset named twice give the points of the blocks in the
    // file's order.
    void largeFileReadInWindows()
    {
        QList<QByteArray> blocks{version(), channel(0, channelMap("A")), channel(1, channelMap("B"))};
        std::vector<int16_t> expected0, expected1;
        int64_t offset0 = 0;
        // Blocks of varying size up to the largest a block may be, past three megabytes in all.
        for (int k = 0; blocks.join().size() < 3300000; ++k) {
            const int n = k % 7 == 0 ? 32000 : 1 + (k * 7919) % 9000;
            std::vector<int16_t> values(static_cast<size_t>(n));
            for (int j = 0; j < n; ++j)
                values[size_t(j)] = int16_t((j * 31 + k) % 40000 - 20000);
            if (k % 5 == 0)
                values[size_t(n / 2)] = 0x7FFF;
            const int c = k % 3 == 2 ? 1 : 0;
            blocks << samples(c, c == 0 ? offset0 : 0, 1000, 1, counts(values));
            std::vector<int16_t> &into = c == 0 ? expected0 : expected1;
            for (int16_t v : values) {
                if (v != 0x7FFF)
                    into.push_back(v);
            }
            if (c == 0)
                offset0 += int64_t(n) * 1000;
        }
        blocks << header(headerMap(1, nullptr)) << checksum();
        auto pairs = pairsOf(blocks);
        QVERIFY(pairs[pairs.size() - 3].length <= uint32_t(MeasurementDataFile::kMaxBlockLength));
        std::vector<Pair> shuffled(pairs.rbegin(), pairs.rend());
        std::swap(shuffled[1], shuffled[shuffled.size() / 2]);
        shuffled.push_back({pairs[5].offset, 3}); // the first length named stays
        writeData(m_dir, "M", blocks, false, &shuffled);

        MeasurementLoadDataList v;
        QVERIFY(v.loadDataFromFile(folder(), "M"));
        QCOMPARE(v.pointCount(0), int(expected0.size()));
        QCOMPARE(v.pointCount(1), int(expected1.size()));
        for (int c = 0; c < 2; ++c) {
            const std::vector<int16_t> &expected = c == 0 ? expected0 : expected1;
            const QVector<QPointF> points = v.points(c);
            QCOMPARE(points.size(), int(expected.size()));
            int wrong = 0;
            for (size_t k = 0; k < expected.size(); ++k)
                wrong += points[int(k)].y() == util::rawCountToValue(expected[k], -1, 10) ? 0 : 1;
            QCOMPARE(wrong, 0);
        }
    }

    void keptBlocksGiveThePoints()
    {
        MeasurementLoadDataList v;
        QVERIFY(load(v, {version(), channel(0, channelMap("A")), channel(1, channelMap("B")), channel(2, channelMap("C")),
                         samples(0, 0, 1000, 1, counts({0x7FFF, 1000, 0x7FFF})), samples(1, 0, 500, 2, counts({1, 2, 3, 0x7FFF, 0, 0, -7, 8, 9})),
                         samples(0, 3000, 1000, 1, counts({0x7FFF, 0x7FFF})), samples(2, -2000, 1000, 10, floats({NAN, 0, 0, 2.5f, 1, 1})),
                         samples(0, 5000, 250, 1, counts({int16_t(0x8000), 21000, -500})), samples(1, 9000, 1000, 9, floats({INFINITY}))}));
        const QVector<int> expectedCounts{4, 3, 1};
        QVector<QVector<QPointF>> read;
        for (int c = 0; c < 3; ++c) {
            QVERIFY(!v.pointsDecoded(c));
            QCOMPARE(v.pointCount(c), expectedCounts[c]);
            QCOMPARE(int(v.channelRecords().value(c).pointCount), expectedCounts[c]);
            QVector<QPointF> points;
            for (int k = 0; k < v.pointCount(c); ++k)
                points << v.pointAt(c, k);
            read << points;
        }
        QCOMPARE(v.channelRecords().value(0).timeCursor, 5750ll);
        QCOMPARE(v.channelRecords().value(0).blockPeriod, 250ull);
        QCOMPARE(v.channelRecords().value(1).timeCursor, 10000ll);
        QVERIFY(!v.pointsDecoded(0));
        for (int c = 0; c < 3; ++c) {
            const QVector<QPointF> points = v.points(c);
            QVERIFY(v.pointsDecoded(c));
            QCOMPARE(points.size(), expectedCounts[c]);
            for (int k = 0; k < points.size(); ++k) {
                QCOMPARE(read[c][k].x(), points[k].x());
                QCOMPARE(std::isnan(read[c][k].y()), std::isnan(points[k].y()));
                if (!std::isnan(points[k].y()))
                    QCOMPARE(read[c][k].y(), points[k].y());
            }
        }
        // Sized once, for the points (not the values: gaps give none).
        QCOMPARE(v.pointTable().value(0).capacity(), 4);
        QCOMPARE(read[0][0], QPointF(1.0, util::rawCountToValue(1000, -1, 10)));
        QVERIFY(std::isnan(read[0][1].y()));
        QCOMPARE(read[0][1].x(), 5.0);
        QCOMPARE(read[0][3], QPointF(5.5, util::rawCountToValue(-500, -1, 10)));
        QCOMPARE(read[1][0], QPointF(0, util::rawCountToValue(1, -1, 10)));
        QCOMPARE(read[1][1].x(), 1.0); // whole milliseconds of triplets
        QCOMPARE(read[1][2], QPointF(9, 11.1));
        QCOMPARE(read[2][0], QPointF(-1, 2.5));

        // A block appended to kept ones follows them.
        MeasurementLoadDataList w;
        QVERIFY(load(w, {version(), channel(0, channelMap("A")), channel(1, channelMap("B")),
                         samples(0, 0, 1000, 1, counts({1, 2})), samples(1, 0, 1000, 1, counts({3}))}));
        const QByteArray more = counts({4});
        w.appendSamples(0, 2000, 1000, reinterpret_cast<const uint8_t *>(more.constData()), size_t(more.size()), 1);
        QCOMPARE(w.pointCount(0), 3);
        QCOMPARE(w.pointAt(0, 2), QPointF(2, util::rawCountToValue(4, -1, 10)));
        QCOMPARE(w.points(0).size(), 3);
        QCOMPARE(w.points(0).at(1).x(), 1.0);
        // Loaded again without clearing: channel 1, not in the new file, keeps its point.
        QVERIFY(load(w, {version(), channel(0, channelMap("A")), samples(0, 0, 1000, 1, counts({5}))}, "N"));
        QCOMPARE(w.points(1).size(), 1);
        QCOMPARE(w.points(0).size(), 1);
        QCOMPARE(w.pointAt(0, 0).y(), util::rawCountToValue(5, -1, 10));
    }

    void skipsBlocksWithoutRecord()
    {
        MeasurementLoadDataList v;
        QVERIFY(load(v, {version(), channel(0, channelMap("A")), channel(2, channelMap("C")),
                         samples(1, 0, 1000, 1, counts({1, 2})), samples(2, 0, 1000, 1, counts({1, 2})),
                         samples(0, 0, 1000, 1, counts({1})), samples(7, 0, 1000, 1, counts({1}))}));
        QCOMPARE(v.points(0).size(), 1);
        QCOMPARE(v.points(1).size(), 0);
        // Index 2 is not below the two records: skipped as the file format asks.
        QCOMPARE(v.points(2).size(), 0);
    }

    void channelWithoutValues_data() { addSilentChannelRows(); }
    // A channel the recording listed without values (it delivered none, or does not record)
    // is a channel of the measurement with no point; the others keep theirs.
    void channelWithoutValues()
    {
        QFETCH(QList<int>, silent);
        const QList<QByteArray> blocks = threeChannelsWithSilent(silent);
        MeasurementLoadDataList v;
        QVERIFY(load(v, blocks));
        QCOMPARE(v.channelIndexes(), (QVariantList{0, 1, 2}));
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(v.channelRecords().value(k).name, QString(QChar('A' + k)));
            const auto points = v.points(k);
            QCOMPARE(v.pointCount(k), silent.contains(k) ? 0 : 2);
            QCOMPARE(points.size(), silent.contains(k) ? 0 : 2);
            if (!silent.contains(k))
                QCOMPARE(points[1], QPointF(1.0, 10.0 * k + 2));
        }
    }

    void emptyAndZeroPeriodBlocks()
    {
        MeasurementLoadDataList v;
        QVERIFY(load(v, {version(), channel(0, channelMap("A")), samples(0, 0, 0, 1, QByteArray()),
                         samples(0, 0, 0, 2, counts({1, 2, 3, 4, 5, 6})), samples(0, -5000, 0, 1, counts({7}))}));
        const auto points = v.points(0);
        QCOMPARE(points.size(), 3);
        QCOMPARE(points[1].x(), 0.0);
        QCOMPARE(points[2].x(), -5.0);
    }

    void secondChannelBlockReplacesFirst()
    {
        MeasurementLoadDataList v;
        QVERIFY(load(v, {version(), channel(0, channelMap("A")), samples(0, 0, 1000, 1, counts({1, 2})),
                         channel(0, channelMap("B"))}));
        QCOMPARE(v.channelRecords().size(), 1);
        QCOMPARE(v.channelRecords().value(0).name, QStringLiteral("B"));
        QCOMPARE(v.points(0).size(), 0);
    }

    void onlyMagicAndIdentifier()
    {
        writeFile(m_dir + "/E.dwco", QByteArray());
        writeFile(m_dir + "/E.dwco.index", index({}));
        MeasurementLoadDataList v;
        QSignalSpy finished(&v, &MeasurementLoadDataList::measurementsDataLoadedFinsihed);
        QSignalSpy popUps(&v, &MeasurementLoadDataList::signalPopUpMessage);
        v.loadMeasurementDataFromFile(folder(), "E");
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(popUps.at(1).at(0).toString(), QStringLiteral("Messung geladen"));
        QCOMPARE(popUps.at(1).at(4).toInt(), 9);
        QVERIFY(v.channelRecords().isEmpty());
    }

    // The index is read as far as its size says, one byte more: what an open holds for it is
    // the index, not the bound of 8 MiB, and a file that grew after its size was looked at is
    // refused, not read on.
    void indexReadAsFarAsItsSizeSays()
    {
        const QList<QByteArray> blocks = threeChannelsWithSilent({});
        QVERIFY(writeData(m_dir, "M", blocks));
        const std::string indexPath = (m_dir + "/M.dwco.index").toStdString();
        const auto inUse = allocatedBytes;
        {
            // The count follows what is allocated: one that stayed put would let any reader pass.
            const size_t at = inUse();
            QByteArray probe(4 * 1024 * 1024, 'p');
            QVERIFY2(inUse() > at + 3 * 1024 * 1024 && probe.at(probe.size() - 1) == 'p',
                     qPrintable(QStringLiteral("%1 bytes held before 4 MiB were allocated, %2 after").arg(at).arg(inUse())));
        }
        const size_t before = inUse();
        size_t heldAtRead = 0;
        bool grow = false;
        bool grown = false;
        util::FileCalls::setHook([&](util::FileCalls::Call call, const std::string &path) {
            if (call != util::FileCalls::Call::Read || path != indexPath)
                return 0;
            heldAtRead = std::max(heldAtRead, inUse() > before ? inUse() - before : size_t(0));
            if (grow && !grown) {
                grown = true;
                QFile file(QString::fromStdString(path));
                if (file.open(QIODevice::Append))
                    file.write(index({{0, 4}}).right(8));
            }
            return 0;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook({}); });
        MeasurementBlockReader reader;
        QCOMPARE(reader.open("/mnt/mntuser/data/Measurements", "M", "dwco.index", "dwco"), MeasurementBlockReader::Status::Ok);
        QCOMPARE(reader.blockCount(), size_t(blocks.size()));
        // The allocator's count of what is held (glibc's, or the sanitizer's in its builds).
        QVERIFY2(heldAtRead < 1024 * 1024, qPrintable(QStringLiteral("%1 bytes held to read an index of %2")
                                                              .arg(heldAtRead)
                                                              .arg(QFileInfo(QString::fromStdString(indexPath)).size())));
        grow = true;
        QCOMPARE(reader.open("/mnt/mntuser/data/Measurements", "M", "dwco.index", "dwco"),
                 MeasurementBlockReader::Status::IndexUnreadable);
        QVERIFY(grown);
    }

    void selectionAndClear()
    {
        MeasurementLoadDataList v;
        QVERIFY(load(v, {version(), channel(0, channelMap("A")), channel(1, channelMap("B")), channel(2, channelMap("C")),
                         samples(0, 0, 1000, 1, counts({1}))}));
        QSignalSpy changed(&v, &MeasurementLoadDataList::postDataChanged);
        v.selectedElementInListView(99);
        QCOMPARE(v.getSelectedElementInListView(), 2);
        QCOMPARE(changed.count(), 1);
        const LoadedChannelTable copy = v.channelRecords();
        v.setChannelSelectedCurve(2);
        v.clearItems();
        QVERIFY(v.channelRecords().isEmpty());
        QVERIFY(v.pointTable().isEmpty());
        QCOMPARE(v.channelSelectedCurve(), 0);
        QCOMPARE(v.duration(), 0ll);
        // A copy taken before keeps a working unit.
        QCOMPARE(copy.value(0).unit->convert(2.0), 2.0);
    }

    // A file is read in slices from the event loop, with the progress rising.
    void longLoadRunsInSlices()
    {
        QList<QByteArray> blocks{version()};
        std::vector<int16_t> words(32628);
        for (size_t k = 0; k < words.size(); ++k)
            words[k] = int16_t(k % 40000 - 20000);
        const QByteArray bytes = counts(words);
        for (int c = 0; c < 4; ++c)
            blocks << channel(c, channelMap(QStringLiteral("C%1").arg(c)));
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 60; ++k)
                blocks << samples(c, int64_t(k) * 32628 * 1000, 1000, 1, bytes);
        blocks << header(headerMap(1, nullptr)) << checksum();
        writeData(m_dir, "L", blocks);

        MeasurementLoadDataList v;
        v.setSliceMs(0); // one block per slice, however fast this machine reads
        QSignalSpy finished(&v, &MeasurementLoadDataList::measurementsDataLoadedFinsihed);
        QSignalSpy progress(&v, &MeasurementLoadDataList::loadProgressChanged);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(0);
        v.loadMeasurementDataFromFile(folder(), "L");
        QCOMPARE(finished.count(), 0); // nothing read before the event loop runs
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QVERIFY(ticks > 1);
        QVERIFY(progress.count() > 2);
        QCOMPARE(v.loadProgress(), 100);
        QCOMPARE(v.points(3).size(), 60 * 32628);
        QCOMPARE(v.points(3).last().x(), double(60 * 32628 - 1));
    }

    // The viewer says it loads from a load's start until that load ends, whichever way it ends:
    // the keys of the screens wait on it.
    void loadingLastsAsLongAsTheLoad_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("read whole") << "read";
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("data file gone") << "gone";
        QTest::newRow("abandoned when the chart empties it") << "cleared";
        QTest::newRow("abandoned for a whole-file read") << "whole";
    }

    void loadingLastsAsLongAsTheLoad()
    {
        QFETCH(QString, end);
        QList<QByteArray> blocks{version(), channel(0, channelMap("A"))};
        for (int k = 0; k < 20; ++k)
            blocks << samples(0, int64_t(k) * 1000000, 1000, 1, counts(std::vector<int16_t>(1000, 5)));
        blocks << header(headerMap(1, nullptr)) << checksum();
        writeData(m_dir, "M", blocks);
        if (end == "damaged") {
            // Same length, no block of ours in it: the reader opens it, the first slice fails.
            const QString data = m_dir + "/M.dwco";
            const qint64 size = QFileInfo(data).size();
            QVERIFY(m_root->writeFile("/mnt/mntuser/data/Measurements/M.dwco", QByteArray(int(size), 'x')));
        }
        if (end == "gone")
            QVERIFY(QFile::remove(m_dir + "/M.dwco"));

        MeasurementLoadDataList v;
        v.setSliceMs(0); // one block per slice: the load is still running after its first slice
        QSignalSpy loading(&v, &MeasurementLoadDataList::measurementIsLoadingSignal);
        QSignalSpy finished(&v, &MeasurementLoadDataList::measurementsDataLoadedFinsihed);
        QSignalSpy damaged(&v, &MeasurementLoadDataList::measurementCorupted);
        QSignalSpy gone(&v, &MeasurementLoadDataList::measurementGone);
        QSignalSpy popUps(&v, &MeasurementLoadDataList::signalPopUpMessage);
        v.loadMeasurementDataFromFile(folder(), "M");
        if (end == "gone") {
            // Nothing to load: the keys never wait, the user learns why nothing opens.
            QCOMPARE(gone.count(), 1);
            QVERIFY(loading.isEmpty());
            QVERIFY(!v.measurementIsLoading());
            QCOMPARE(popUps.count(), 1);
            QCOMPARE(popUps.at(0).at(0).toString(), QStringLiteral("Messung nicht mehr vorhanden. Verschoben oder gelöscht"));
            return;
        }
        QVERIFY(v.measurementIsLoading());
        if (end == "read") {
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        } else if (end == "damaged") {
            QTRY_COMPARE_WITH_TIMEOUT(damaged.count(), 1, 60000);
        } else {
            // Abandoned once a slice has read a block and more are left.
            bool abandoned = false, wasLoading = false, readWhole = false;
            connect(&v, &MeasurementLoadDataList::loadProgressChanged, this, [&] {
                if (abandoned || v.loadProgress() <= 0 || v.loadProgress() >= 100)
                    return;
                abandoned = true;
                wasLoading = v.measurementIsLoading();
                if (end == "cleared")
                    v.clearItems();
                else
                    readWhole = v.loadDataFromFile(folder(), "M");
            });
            QTRY_VERIFY(abandoned);
            QVERIFY(wasLoading);
            QCOMPARE(readWhole, end == "whole");
        }
        QVERIFY(!v.measurementIsLoading());
        QCOMPARE(loading.count(), 2);
        QCOMPARE(loading.at(0).at(0).toBool(), true);
        QCOMPARE(loading.at(1).at(0).toBool(), false);
        // Nor does an abandoned load end later.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count() + damaged.count(), end == "read" || end == "damaged" ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestMeasurementViewerData)
#include "tst_measurementviewerdata.moc"
