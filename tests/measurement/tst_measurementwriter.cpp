// The recorder driven in the measurement engine's order: start, blocks through the ring, stop,
// save; the files it writes, the ring's waiting and the failures that must not lose or corrupt
// a measurement.
#include "RecorderFixtures.h"
#include "TestDeviceRoot.h"

#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "Util/Common/OwnerThread.h"

#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "Util/Cbor/TemplObj.h"
#include "device/DeviceInformationHandle.h"
#include "device/PersistentSettings.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementIndexFile.h"
#include "measurement/MeasurementLoadDataList.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <map>
#include <thread>

namespace {

using recorderfixtures::intAt;
using recorderfixtures::mapAt;
using recorderfixtures::intOf;
using recorderfixtures::textOf;
using recorderfixtures::Decoded;
using recorderfixtures::FakeClock;
using recorderfixtures::kDir;

// Binds the fixture's decoder to kDir, the folder in which the successful saves of this file end
// up, so that a test names only the family. The result holds the decoded blocks of the data file
// and the preview, together with the index entries that give each block's offset and length.
Decoded decodeFamily(const TestDeviceRoot &root, const QString &name)
{
    return recorderfixtures::decodeFamily(root, kDir, name);
}

// Looks for eight paths, the four finished names and the same four with .tmp, and returns true at
// the first hit. QFile::exists also answers true for a directory and for a link whose target
// exists, so a link to /dev/full that a failed save left behind counts as a leftover too.
bool familyFileExists(const TestDeviceRoot &root, const QString &name)
{
    const QString base = root.path(kDir + QLatin1Char('/') + name);
    for (const char *ext : {".dwco", ".dwco.preview", ".dwco.index", ".dwco.preview.index"}) {
        if (QFile::exists(base + ext) || QFile::exists(base + ext + QStringLiteral(".tmp")))
            return true;
    }
    return false;
}

} // namespace

// The tests share one path: attach channels through a ChannelsManager, start, push blocks into the
// ring, move them into the channel buffers with processQueue, stop, save, then decode the files.
// Expected positions follow from the block order: version, one block per channel, the sample
// blocks, header, checksum. Channel n therefore sits in block n + 1.
class TestMeasurementWriter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again for each of its data rows, so
    // families saved under the same name in two rows never meet. A QVERIFY that fails here keeps
    // the test body from running with a null root.
    void init()
    {
        m_root = recorderfixtures::settingsRoot();
        QVERIFY(m_root);
    }
    // Runs after the test function has returned, when its local writer and channels are already
    // destroyed, so the root outlives what was using it.
    void cleanup() { m_root.reset(); }

    // One int16 channel and one float channel, three values each. Seven data blocks are the
    // version, two channel blocks, two sample blocks, header and checksum; the preview leaves out
    // the two sample blocks and so has five.
    void twoChannelsGiveSevenAndFiveBlocks()
    {
        FakeClock clock;
        managers::ChannelsManager channels;
        RecorderTestChannel ina(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-1");
        RecorderTestChannel calc(AbstractChannel::FORMAT_CALCULATION, AbstractChannel::DATA_FLOAT, 2000, "CALC-1");
        channels.appendChannel(&ina);
        channels.appendChannel(&calc);
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        w.setClock(clock.fn());
        QVERIFY(w.start(startStopRecord()));
        QCOMPARE(ina.recorder(), &w);
        QCOMPARE(calc.recorder(), &w);
        const uint64_t t0 = uint64_t(w.referenceStart());
        ina.push(t0, std::vector<int16_t>{-20000, 0, 20000});
        calc.push(t0, std::vector<float>{1.5f, -2.0f, 3.25f});
        // Times are in microseconds, so this is four seconds. The three values span only a few
        // milliseconds, hence the duration of 4000000 expected in the header can come only from
        // the clock at the stop and not from the samples.
        clock.advance(4000000);
        w.processQueue();
        w.stopRecording();
        // stopRecording leaves the stop pending instead of detaching the channels itself. They are
        // found detached after the save, so the stop must have been completed on the way there.
        QVERIFY(w.isStopPending());
        QVERIFY(saveRecording(w, saveInfo("TWO")));
        QCOMPARE(ina.recorder(), nullptr);
        QCOMPARE(calc.recorder(), nullptr);
        QCOMPARE(w.measurementName(), kDir + "/TWO.dwco");

        // An index file is 40 bytes plus 8 for each block: 40 + 7 * 8 = 96 for the data file and
        // 40 + 5 * 8 = 80 for the preview. The size thus tells the block count without decoding.
        QCOMPARE(QFileInfo(m_root->path(kDir + "/TWO.dwco.index")).size(), 40 + 7 * 8);
        QCOMPARE(QFileInfo(m_root->path(kDir + "/TWO.dwco.preview.index")).size(), 40 + 5 * 8);
        const Decoded d = decodeFamily(*m_root, "TWO");
        QVERIFY(d.ok);
        QCOMPARE(d.data.size(), size_t(7));
        QCOMPARE(d.preview.size(), size_t(5));
        // version, channel 0, channel 1, samples 0, samples 1, header, checksum
        const std::vector<long> types = {3, 3, 4, 4, 2, 1};
        for (size_t i = 0; i < types.size(); ++i)
            QCOMPARE(intAt(d.data[i + 1], 0), types[i]);
        // The preview holds the same bytes for every block but the samples.
        QFile data(m_root->path(kDir + "/TWO.dwco"));
        QFile preview(m_root->path(kDir + "/TWO.dwco.preview"));
        QVERIFY(data.open(QIODevice::ReadOnly) && preview.open(QIODevice::ReadOnly));
        const QByteArray dataBytes = data.readAll();
        const QByteArray previewBytes = preview.readAll();
        // Each pair is a block number in the data file and its number in the preview. Data blocks
        // 3 and 4 are the samples, so header and checksum move from 5 and 6 to 3 and 4. Since the
        // checksum block must match as well, the preview carries the data file's checksum and not
        // one over its own bytes.
        const std::vector<std::pair<int, int>> same = {{0, 0}, {1, 1}, {2, 2}, {5, 3}, {6, 4}};
        for (const auto &s : same) {
            const auto &de = d.dataEntries[size_t(s.first)];
            const auto &pe = d.previewEntries[size_t(s.second)];
            QCOMPARE(previewBytes.mid(pe.offset, pe.length), dataBytes.mid(de.offset, de.length));
        }
        uint32_t recomputed = 0;
        QVERIFY(MeasurementDataFile::recomputeChecksum(m_root->path(kDir + "/TWO.dwco"),
                                                       d.dataEntries, recomputed));
        QCOMPARE(uint32_t(intAt(d.data[6], 1)), recomputed);

        // Channel blocks.
        QCOMPARE(intAt(d.data[1], 1), 0L);
        QCOMPARE(textOf(mapAt(d.data[1], 2), "name"), QStringLiteral("INA-1"));
        QCOMPARE(intOf(mapAt(d.data[1], 2), "type"), 0L);
        QCOMPARE(intOf(mapAt(d.data[2], 2), "type"), 4L);
        QCOMPARE(textOf(mapAt(d.data[2], 2), "color"), QStringLiteral("#2f5597"));
        // Sample blocks: channel, offset, period, flag, triplets.
        auto samples = std::static_pointer_cast<wrapper::List>(d.data[3]);
        // Field 0 is the block type, so the fields named above begin at 1 and the sample bytes are
        // field 5. The flag is 2 for the int16 channel and 10 for the float channel.
        QCOMPARE(intAt(samples, 1), 0L);
        QCOMPARE(intAt(samples, 2), 0L);
        QCOMPARE(intAt(samples, 3), 1000L);
        QCOMPARE(intAt(samples, 4), 2L);
        // A single count is stored as a triplet of equal values, so three values become 3 * 3 * 2
        // = 18 bytes. They are little endian: -20000 is 0xB1E0 and appears as e0b1 three times,
        // 20000 is 0x4E20 and appears as 204e. The float channel needs 3 * 3 * 4 = 36 bytes for
        // the same number of points.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(
                                std::static_pointer_cast<wrapper::Data>(samples->children[5])->bytes.data()), 18).toHex(),
                 QByteArray("e0b1e0b1e0b1000000000000204e204e204e"));
        auto floatSamples = std::static_pointer_cast<wrapper::List>(d.data[4]);
        QCOMPARE(intAt(floatSamples, 1), 1L);
        QCOMPARE(intAt(floatSamples, 3), 2000L);
        QCOMPARE(intAt(floatSamples, 4), 10L);
        QCOMPARE(std::static_pointer_cast<wrapper::Data>(floatSamples->children[5])->bytes.size(), size_t(36));
        // Header.
        auto header = mapAt(d.data[5], 1);
        QCOMPARE(intOf(header, "methodType"), 1L);
        QCOMPARE(intOf(header, "date"), long(t0));
        QCOMPARE(intOf(header, "startTimestamp"), long(t0));
        QCOMPARE(intOf(header, "duration"), 4000000L);
        QCOMPARE(textOf(header, "id"), d.id);
        QCOMPARE(textOf(header, "name"), QStringLiteral("TWO"));
        QCOMPARE(textOf(header, "comment"), QStringLiteral("first run"));
        // The two date texts lie two minutes and one second apart while the duration is four
        // seconds, so the texts are not worked out from the recording's clock. A change that
        // derives one from the other would break these lines.
        QCOMPARE(textOf(header, "startMeasDateTime"), QStringLiteral("05.03.2024 14:07:09"));
        QCOMPARE(textOf(header, "stopMeasDateTime"), QStringLiteral("05.03.2024 14:09:10"));
        QCOMPARE(textOf(header, "device"), QStringLiteral("Tervano"));
        QCOMPARE(header->entries.begin()->first, std::string("CoordinatesLatLong"));
        auto parameters = std::static_pointer_cast<wrapper::Map>(header->entries.at("parameters"));
        QCOMPARE(parameters->entries.size(), size_t(1));
        QCOMPARE(intOf(parameters, "storageInterval"), 1000L);
    }

    // A recording keeps the channels of its start and the file lists every one of them,
    // numbered by its place in the list then: also one that does not record (not IO-enabled)
    // and one that delivered nothing, each with a channel block and no sample block. One that
    // left the list meanwhile (switched off) keeps its block and values; one that joined it (a
    // sensor plugged during the recording) is not attached and not listed.
    void fileListsEveryChannelOfTheStart_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("start/stop") << int(MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP);
        QTest::newRow("data logger") << int(MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER);
    }
    // Both methods run through the same body. INA-0 does not record, INA-2 records but gets no
    // values, CAN-1 leaves the list and CAN-4 joins it while the recording runs.
    void fileListsEveryChannelOfTheStart()
    {
        QFETCH(int, method);
        FakeClock clock;
        managers::ChannelsManager channels;
        RecorderTestChannel off(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-0");
        RecorderTestChannel ina1(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-1");
        RecorderTestChannel silent(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-2");
        RecorderTestChannel can1(AbstractChannel::FORMAT_CAN_SENSOR, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "CAN-1");
        RecorderTestChannel can4(AbstractChannel::FORMAT_CAN_SENSOR, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "CAN-4");
        off.setIoEnabled(false);
        for (RecorderTestChannel *c : {&off, &ina1, &silent, &can1})
            channels.appendChannel(c);
        // The active list may hold a channel that does not record.
        channels.setActiveChannels({&off, &ina1, &silent, &can1});
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        w.setClock(clock.fn());
        MeasurementData data;
        data.methodType = method;
        data.storageInterval = 1000;
        data.storageTime = 1000000;
        QVERIFY(w.start(data.toVariant()));
        // The channel is not attached, yet it keeps place 0. INA-1 is therefore channel 1 and
        // CAN-1 channel 3 in the file, although only three channels were attached.
        QCOMPARE(off.recorder(), nullptr);
        const uint64_t t0 = uint64_t(w.referenceStart());
        // Ten consecutive values from the given one. The ranges 100 to 109, 200 to 209 and 400 to
        // 409 do not overlap, so a single stored value tells which channel it came from.
        const auto run = [](int16_t from) {
            std::vector<int16_t> v;
            for (int16_t k = 0; k < 10; ++k)
                v.push_back(int16_t(from + k));
            return v;
        };
        ina1.push(t0, run(100));
        can1.push(t0, run(200));
        channels.appendChannel(&can4);
        QCOMPARE(can4.recorder(), nullptr);
        can4.push(t0 + 10000, run(400));
        // Replaces the list while the recording runs: INA-0 and CAN-1 go, CAN-4 comes. The push to
        // CAN-1 is still in the ring at this point, so draining and saving have to work from the
        // channels of the start and not from the current list.
        channels.setActiveChannels({&ina1, &silent, &can4});
        clock.advance(20000);
        w.processQueue();
        w.stopRecording();
        QVERIFY(saveRecording(w, saveInfo("LATE")));
        const Decoded d = decodeFamily(*m_root, "LATE");
        QVERIFY(d.ok);
        // version, four channel blocks, two sample blocks, header, checksum
        std::vector<long> types;
        QStringList listed;
        std::map<long, int16_t> firstValues;
        for (size_t i = 1; i < d.data.size(); ++i) {
            const auto &block = d.data[i];
            types.push_back(intAt(block, 0));
            if (intAt(block, 0) == MeasurementDataFile::BLOCK_CHANNEL)
                listed << QStringLiteral("%1 %2").arg(intAt(block, 1)).arg(textOf(mapAt(block, 2), "name"));
            if (intAt(block, 0) == MeasurementDataFile::BLOCK_SAMPLES) {
                const auto &bytes = std::static_pointer_cast<wrapper::Data>(
                                        std::static_pointer_cast<wrapper::List>(block)->children[5])->bytes;
                QVERIFY(bytes.size() >= 2);
                // emplace reports false when the channel number is already in the map, so this
                // line also requires that no channel has a second sample block. The size check
                // before it is needed because two bytes are read from the start of the data.
                QVERIFY(firstValues.emplace(intAt(block, 1), qFromLittleEndian<qint16>(bytes.data())).second);
            }
        }
        QCOMPARE(listed.join(QStringLiteral(", ")), QStringLiteral("0 INA-0, 1 INA-1, 2 INA-2, 3 CAN-1"));
        QCOMPARE(types, (std::vector<long>{3, 3, 3, 3, 4, 4, 2, 1}));
        // Each channel's values sit under its own number.
        QCOMPARE(firstValues.size(), size_t(2));
        // A range instead of exactly 100 leaves open which of the ten values the method stores
        // first, and still rules out values of the other channels. The same holds for CAN-1 below
        // with 200 to 209.
        QVERIFY2(firstValues.count(1) && firstValues[1] >= 100 && firstValues[1] < 110, qPrintable(QString::number(firstValues[1])));
        QVERIFY2(firstValues.count(3) && firstValues[3] >= 200 && firstValues[3] < 210, qPrintable(QString::number(firstValues[3])));
        // A channel without values carries what every channel block carries.
        const auto keys = [](const std::shared_ptr<wrapper::Map> &m) {
            QStringList k;
            for (const auto &e : m->entries)
                k << QString::fromStdString(e.first);
            return k;
        };
        // Block 2 is INA-1, which has values, and serves as the pattern. Block 1 is the channel
        // that does not record and block 3 the one that stayed silent; both must have the same set
        // of keys.
        QCOMPARE(keys(mapAt(d.data[1], 2)), keys(mapAt(d.data[2], 2)));
        QCOMPARE(keys(mapAt(d.data[3], 2)), keys(mapAt(d.data[2], 2)));
        // The preview holds the same channel blocks, byte for byte.
        QFile dataFile(m_root->path(kDir + "/LATE.dwco"));
        QFile previewFile(m_root->path(kDir + "/LATE.dwco.preview"));
        QVERIFY(dataFile.open(QIODevice::ReadOnly) && previewFile.open(QIODevice::ReadOnly));
        const QByteArray dataBytes = dataFile.readAll();
        const QByteArray previewBytes = previewFile.readAll();
        // Version, four channel blocks, header and checksum make seven. The blocks before the
        // samples have the same numbers in both files, so one index serves both entry tables in
        // the loop.
        QCOMPARE(d.preview.size(), size_t(7));
        for (size_t i = 1; i <= 4; ++i) {
            QCOMPARE(intAt(d.preview[i], 0), long(MeasurementDataFile::BLOCK_CHANNEL));
            QCOMPARE(previewBytes.mid(d.previewEntries[i].offset, d.previewEntries[i].length),
                     dataBytes.mid(d.dataEntries[i].offset, d.dataEntries[i].length));
        }
    }

    // A recording none of whose channels delivered a value is still a whole family: every
    // channel listed, no sample block, a checksum over exactly the blocks there are.
    void recordingWithoutValuesListsItsChannels_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("start/stop") << int(MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP);
        QTest::newRow("data logger") << int(MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER);
    }
    void recordingWithoutValuesListsItsChannels()
    {
        QFETCH(int, method);
        managers::ChannelsManager channels;
        RecorderTestChannel on(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-1");
        RecorderTestChannel off(AbstractChannel::FORMAT_CALCULATION, AbstractChannel::DATA_FLOAT, 1000, "CALC-1");
        off.setIoEnabled(false);
        channels.setActiveChannels({&on, &off});
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        MeasurementData data;
        data.methodType = method;
        data.storageInterval = 1000;
        data.storageTime = 1000000;
        QVERIFY(w.start(data.toVariant()));
        w.stopRecording();
        QVERIFY(saveRecording(w, saveInfo("EMPTY")));
        const Decoded d = decodeFamily(*m_root, "EMPTY");
        QVERIFY(d.ok);
        // Version, two channel blocks, header and checksum. With no sample block to leave out, the
        // preview has the same five blocks, and the header moves up to position 3, directly behind
        // the channels.
        QCOMPARE(d.data.size(), size_t(5));
        QCOMPARE(d.preview.size(), size_t(5));
        QCOMPARE(intAt(d.data[1], 1), 0L);
        QCOMPARE(textOf(mapAt(d.data[1], 2), "name"), QStringLiteral("INA-1"));
        QCOMPARE(intAt(d.data[2], 1), 1L);
        QCOMPARE(textOf(mapAt(d.data[2], 2), "name"), QStringLiteral("CALC-1"));
        QCOMPARE(intOf(mapAt(d.data[2], 2), "type"), 4L);
        QCOMPARE(intAt(d.data[3], 0), long(MeasurementDataFile::BLOCK_HEADER));
        uint32_t recomputed = 0;
        QVERIFY(MeasurementDataFile::recomputeChecksum(m_root->path(kDir + "/EMPTY.dwco"), d.dataEntries, recomputed));
        QCOMPARE(uint32_t(intAt(d.data[4], 1)), recomputed);
        QCOMPARE(uint32_t(intAt(d.preview[4], 1)), recomputed);
    }

    // A channel that joined between the user's start and the engine's (a sensor plugged while the
    // start waited for the measurement thread) is no channel of the recording.
    void channelJoinedBeforeTheEngineStartedIsNotListed()
    {
        managers::ChannelsManager channels;
        RecorderTestChannel a(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-4");
        RecorderTestChannel late(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "CAN-4");
        RecorderTestChannel b(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-4T");
        channels.setActiveChannels({&a, &late, &b});
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        MeasurementData data;
        data.methodType = MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP;
        data.storageInterval = 1000;
        data.storageTime = 1000000;
        // The channels of the user's start, given by uuid. CAN-4 stands between the two in the
        // active list but not here, so it is skipped and INA-4T gets number 1, not the 2 it would
        // have by its place in the active list.
        data.channels = {a.uuid(), b.uuid()};
        QVERIFY(w.start(data.toVariant()));
        w.stopRecording();
        QVERIFY(saveRecording(w, saveInfo("LATE")));
        const Decoded d = decodeFamily(*m_root, "LATE");
        QVERIFY(d.ok);
        QCOMPARE(d.data.size(), size_t(5));
        QCOMPARE(intAt(d.data[1], 1), 0L);
        QCOMPARE(textOf(mapAt(d.data[1], 2), "name"), QStringLiteral("INA-4"));
        QCOMPARE(intAt(d.data[2], 1), 1L);
        QCOMPARE(textOf(mapAt(d.data[2], 2), "name"), QStringLiteral("INA-4T"));
    }

    // An empty entry in the active list (a channel gone between the list's publishing and the
    // start) takes no place: the places run from 0 without a hole, as the readers number the
    // channels, and each channel's values stay under its own place, also when read back.
    void emptyEntriesTakeNoPlace_data()
    {
        // '-' an empty entry, 'A' and 'B' two recording channels.
        QTest::addColumn<QString>("layout");
        QTest::newRow("before the first") << "-AB";
        QTest::newRow("between") << "A-B";
        QTest::newRow("two between") << "A--B";
        QTest::newRow("before and between") << "-A-B-";
    }
    void emptyEntriesTakeNoPlace()
    {
        QFETCH(QString, layout);
        FakeClock clock;
        managers::ChannelsManager channels;
        RecorderTestChannel a(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-A");
        RecorderTestChannel b(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-B");
        managers::ChannelsManager::ChannelVector active;
        // Builds the list one character at a time. "-A-B-" becomes null, a, null, b, null, and the
        // file must still number INA-A as 0 and INA-B as 1. The writer therefore has to step over
        // null entries before it counts.
        for (const QChar c : layout)
            active << (c == 'A' ? &a : c == 'B' ? &b : nullptr);
        channels.setActiveChannels(active);
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        w.setClock(clock.fn());
        QVERIFY(w.start(startStopRecord()));
        const uint64_t t0 = uint64_t(w.referenceStart());
        a.push(t0, std::vector<int16_t>{100, 101, 102});
        b.push(t0, std::vector<int16_t>{200, 201, 202});
        clock.advance(4000);
        w.processQueue();
        w.stopRecording();
        QVERIFY(saveRecording(w, saveInfo("GAPS")));

        const Decoded d = decodeFamily(*m_root, "GAPS");
        QVERIFY(d.ok);
        QStringList listed;
        std::map<long, int16_t> firstValues;
        for (size_t i = 1; i < d.data.size(); ++i) {
            const auto &block = d.data[i];
            if (intAt(block, 0) == MeasurementDataFile::BLOCK_CHANNEL)
                listed << QStringLiteral("%1 %2").arg(intAt(block, 1)).arg(textOf(mapAt(block, 2), "name"));
            if (intAt(block, 0) == MeasurementDataFile::BLOCK_SAMPLES) {
                const auto &bytes = std::static_pointer_cast<wrapper::Data>(
                                        std::static_pointer_cast<wrapper::List>(block)->children[5])->bytes;
                QVERIFY(bytes.size() >= 2);
                QVERIFY(firstValues.emplace(intAt(block, 1), qFromLittleEndian<qint16>(bytes.data())).second);
            }
        }
        QCOMPARE(listed.join(QStringLiteral(", ")), QStringLiteral("0 INA-A, 1 INA-B"));
        QCOMPARE(firstValues.size(), size_t(2));
        // Asks count first because operator[] would add a missing channel with the value 0. With
        // -1 in its place, a channel without a sample block shows up as a plain mismatch.
        QCOMPARE(firstValues.count(0) ? int(firstValues[0]) : -1, 100);
        QCOMPARE(firstValues.count(1) ? int(firstValues[1]) : -1, 200);

        // The viewer finds both channels with their own points.
        MeasurementLoadDataList viewer;
        // The viewer takes the folder with its closing slash and the family's name without an
        // extension. Reading back through it checks that writer and reader number the channels
        // alike, which decoding the blocks alone would not show.
        QVERIFY(viewer.loadDataFromFile(m_root->path(kDir) + QLatin1Char('/'), QStringLiteral("GAPS")));
        QCOMPARE(viewer.channelIndexes(), (QVariantList{0, 1}));
        for (int k = 0; k < 2; ++k) {
            QCOMPARE(viewer.channelRecords().value(k).name, k == 0 ? QStringLiteral("INA-A") : QStringLiteral("INA-B"));
            QCOMPARE(viewer.pointCount(k), 3);
        }
    }

    // When a channel's buffer is full, its points are thinned and the level rises by one. Each
    // level doubles the time between points, so level 3 turns the period of 1000 into 1000 * 2 * 2
    // * 2 = 8000. The header and the sample block must both state the resulting period, or a
    // reader would place the points at wrong times.
    void compressionLevelInHeaderAndPeriod()
    {
        RecorderRig rig;
        RecorderTestChannel &ina = rig.ina;
        MeasurementWriter &w = rig.w;
        // Must come before start, so that the buffers are set up for the tiny budget. With it a
        // few dozen values are enough to reach level 3.
        w.setStartStopPointBudget(8);
        QSignalSpy levels(&w, &MeasurementWriter::updateCompressionRate);
        QVERIFY(w.start(startStopRecord()));
        uint64_t ts = uint64_t(w.referenceStart());
        // Pushes and drains one value at a time, so the loop stops right at the step to level 3.
        // The limit of 64 ends it if the level never gets there, and the comparison after it then
        // fails.
        for (int i = 0; i < 64 && w.channelBuffers().front()->compressionLevel < 3; ++i, ts += 1000) {
            ina.push(ts, std::vector<int16_t>{int16_t(i)});
            w.processQueue();
        }
        QCOMPARE(w.channelBuffers().front()->compressionLevel, 3);
        // One signal for each step, so levels 1, 2 and 3 give three.
        QCOMPARE(levels.size(), 3);
        QCOMPARE(levels.last().at(0).toInt(), 3);
        w.stopRecording();
        QVERIFY(saveRecording(w, saveInfo("LEVEL3")));
        const Decoded d = decodeFamily(*m_root, "LEVEL3");
        QVERIFY(d.ok);
        // With one channel the blocks are version, channel, samples, header and checksum, which
        // puts the samples at 2 and the header at 3.
        auto header = mapAt(d.data[3], 1);
        auto parameters = std::static_pointer_cast<wrapper::Map>(header->entries.at("parameters"));
        QCOMPARE(intOf(parameters, "storageInterval"), 8000L);
        QCOMPARE(intAt(d.data[2], 3), 8000L); // the sample block's period
    }

    // An encoded sample block must stay below 65536 bytes. A full one holds 10876 triplets of 6
    // bytes, which is 65256, and leaves room for the fields around them. The values arrive in a
    // single push, so the split is made when the file is written and does not reflect how the data
    // came in.
    void longChannelSplitsIntoFullBlocks()
    {
        managers::ChannelsManager channels;
        RecorderTestChannel aux(AbstractChannel::FORMAT_AUX, AbstractChannel::DATA_TRIPLETS, 1000, "AUX-1");
        channels.appendChannel(&aux);
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        QVERIFY(w.start(startStopRecord()));
        // 10877 triplets: one full block of 10876 and one of a single point.
        std::vector<int16_t> words(3 * 10877);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = int16_t(i % 3 == 0 ? 100 : i % 3 == 1 ? 50 : 150);
        aux.push(uint64_t(w.referenceStart()), words);
        w.processQueue();
        QCOMPARE(w.channelBuffers().front()->storedCount, 10877);
        w.stopRecording();
        QVERIFY(saveRecording(w, saveInfo("AUX")));
        const Decoded d = decodeFamily(*m_root, "AUX");
        QVERIFY(d.ok);
        QCOMPARE(d.data.size(), size_t(6));
        auto first = std::static_pointer_cast<wrapper::List>(d.data[2]);
        auto second = std::static_pointer_cast<wrapper::List>(d.data[3]);
        QCOMPARE(std::static_pointer_cast<wrapper::Data>(first->children[5])->bytes.size(), size_t(65256));
        QCOMPARE(std::static_pointer_cast<wrapper::Data>(second->children[5])->bytes.size(), size_t(6));
        QCOMPARE(intAt(first, 2), 0L);
        // The offset is the time of the block's first point from the start: 10876 points lie
        // before it, 1000 microseconds apart.
        QCOMPARE(intAt(second, 2), 10876L * 1000);
        QVERIFY(d.dataEntries[2].length < 65536);
    }

    void fourChannelsShareTheBudget()
    {
        managers::ChannelsManager channels;
        std::vector<std::unique_ptr<RecorderTestChannel>> owned;
        for (int i = 0; i < 4; ++i) {
            // The manager is handed plain pointers and the vector keeps the ownership. The writer
            // is declared after both, so it is destroyed before the channels it was attached to.
            owned.emplace_back(new RecorderTestChannel(AbstractChannel::FORMAT_CAN_SENSOR,
                                                       AbstractChannel::DATA_SINGLE_COUNTS, 1000,
                                                       QStringLiteral("CAN-%1").arg(i)));
            channels.appendChannel(owned.back().get());
        }
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        QSignalSpy levels(&w, &MeasurementWriter::updateCompressionRate);
        QVERIFY(w.start(startStopRecord()));
        QCOMPARE(w.channelBuffers().size(), size_t(4));
        // With four channels each buffer gets room for 666666 points. The capacity is fixed by the
        // number of channels at the start, so the three silent channels take their share although
        // only the first one is fed.
        QCOMPARE(w.channelBuffers().front()->capacity, 666666);
        uint64_t ts = uint64_t(w.referenceStart());
        std::vector<int16_t> block(65000, 7);
        int64_t fed = 0;
        // Ten blocks of 65000 make 650000, and the push after the loop adds the remaining 16666 to
        // fill the buffer exactly. Draining after each push keeps the ring nearly empty. An
        // exactly full buffer must not raise the level yet.
        while (fed + int64_t(block.size()) <= 666666) {
            owned[0]->push(ts, block);
            w.processQueue();
            fed += int64_t(block.size());
            ts += block.size() * 1000;
        }
        owned[0]->push(ts, std::vector<int16_t>(size_t(666666 - fed), 7));
        w.processQueue();
        QCOMPARE(w.channelBuffers().front()->storedCount, 666666);
        QCOMPARE(levels.size(), 0);
        // The next value overflows the buffer: the 666666 points are halved to 333333, and the two
        // new values share one point at the doubled period. They come about a thousand seconds
        // after the rest, and the count shows that such a gap is not filled with points.
        owned[0]->push(ts + 1000000000, std::vector<int16_t>{1, 2});
        w.processQueue();
        QCOMPARE(levels.size(), 1);
        QCOMPARE(levels.first().at(0).toInt(), 1);
        QCOMPARE(w.channelBuffers().front()->storedCount, 333333 + 1);
        w.reset();
    }

    // A start is refused both while a recording runs and while a stopped one waits to be saved,
    // because accepting it would overwrite the buffers. The unchanged id and point count show that
    // a refused start touched nothing. After reset a start works again and gets a new id.
    void secondStartIsRefused()
    {
        RecorderRig rig;
        RecorderTestChannel &ina = rig.ina;
        MeasurementWriter &w = rig.w;
        QVERIFY(w.start(startStopRecord()));
        const QUuid id = w.measurementId();
        ina.push(uint64_t(w.referenceStart()), std::vector<int16_t>{1, 2, 3});
        w.processQueue();
        QVERIFY(!w.start(startStopRecord()));
        QCOMPARE(w.measurementId(), id);
        QCOMPARE(w.channelBuffers().front()->storedCount, 3);
        // Stopped and waiting to be saved: still refused, buffers untouched.
        w.stopRecording();
        w.finishPendingStop();
        QVERIFY(!w.start(startStopRecord()));
        QCOMPARE(w.channelBuffers().front()->storedCount, 3);
        w.reset();
        QVERIFY(w.start(startStopRecord()));
        QVERIFY(w.measurementId() != id);
        w.reset();
    }

    void unknownMethodsAreRefused_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("none") << 0;
        QTest::newRow("unknown") << 5;
    }
    // Covers a method number outside the known ones and a variant that holds no measurement
    // description at all. A refused start must not leave a channel attached or a recording behind,
    // which the valid start at the end confirms.
    void unknownMethodsAreRefused()
    {
        QFETCH(int, method);
        RecorderRig rig;
        RecorderTestChannel &ina = rig.ina;
        MeasurementWriter &w = rig.w;
        MeasurementData d;
        d.methodType = method;
        QVERIFY(!w.start(d.toVariant()));
        QVERIFY(!w.start(QVariant(42)));
        QVERIFY(!w.hasRecording());
        QCOMPARE(ina.recorder(), nullptr);
        QVERIFY(w.start(startStopRecord()));
        w.reset();
    }

    void stopDetachesEveryChannelAttachedAtStart()
    {
        managers::ChannelsManager channels;
        RecorderTestChannel a(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-1");
        RecorderTestChannel b(AbstractChannel::FORMAT_CAN_SENSOR, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "CAN-1");
        channels.appendChannel(&a);
        channels.appendChannel(&b);
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        QVERIFY(w.start(startStopRecord()));
        // The user disables b while the recording runs: it leaves the active list.
        channels.setActiveChannels({&a});
        w.stopRecording();
        w.finishPendingStop();
        QCOMPARE(a.recorder(), nullptr);
        QCOMPARE(b.recorder(), nullptr);
        // A block handed over without an attached recording is dropped at once.
        const int used = w.ringUsed();
        const int16_t s = 1;
        // Calls the writer directly, as a producer would whose block arrives just after the
        // detaching. The fill of the ring must stay as it was, both with the stopped recording
        // still held and after reset.
        w.addData(1, b.uuid(), AbstractChannel::FORMAT_CAN_SENSOR, AbstractChannel::DATA_SINGLE_COUNTS, 1000, &s, 1);
        QCOMPARE(w.ringUsed(), used);
        w.reset();
        w.addData(1, b.uuid(), AbstractChannel::FORMAT_CAN_SENSOR, AbstractChannel::DATA_SINGLE_COUNTS, 1000, &s, 1);
        QCOMPARE(w.ringUsed(), 0);
    }

    // The writer lives on its own thread here and the test pushes from others, as in the real
    // setup. First the ring is full only for a while and the push must wait without losing
    // anything; then it stays full and the push must give up.
    void fullRingWaitsForTheDrain()
    {
        managers::ChannelsManager channels;
        RecorderTestChannel ina(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000, "INA-1");
        channels.appendChannel(&ina);
        QThread engine;
        engine.start();
        auto *w = new MeasurementWriter;
        w->setChannelsManager(&channels);
        w->moveToThread(&engine);
        bool started = false;
        util::callOnOwnerThread(w, [&] { started = w->start(startStopRecord()); });
        QVERIFY(started);
        // Hold the engine thread so that nothing drains.
        QSemaphore held, release;
        // Parks the engine thread inside a queued call. Waiting for held makes sure the call is
        // already running before the first push, otherwise the engine could still drain some
        // blocks and the ring would not fill up.
        QMetaObject::invokeMethod(w, [&] { held.release(); release.acquire(); }, Qt::QueuedConnection);
        held.acquire();
        const uint64_t t0 = uint64_t(w->referenceStart());
        for (int i = 0; i < MeasurementWriter::kRingSize; ++i)
            ina.push(t0 + uint64_t(i) * 1000, std::vector<int16_t>{int16_t(i)});
        QCOMPARE(w->ringUsed(), MeasurementWriter::kRingSize);
        // The index stands one past the last slot and has not wrapped yet. The wrap happens with
        // the next write, which is why one more block later leaves it at 1.
        QCOMPARE(w->ringWriteIndex(), MeasurementWriter::kRingSize);

        std::atomic<bool> done{false};
        // The push has to come from a thread of its own because it blocks while the ring is full,
        // and this thread is the one that must release the engine.
        std::thread producer([&] {
            ina.push(t0 + 1000000, std::vector<int16_t>{1000});
            done = true;
        });
        QTest::qWait(50);
        // Read before the release, since afterwards the push completes in any case. The check
        // itself waits until the join: a failing QVERIFY returns from the function, and destroying
        // a std::thread that was not joined ends the program.
        const bool pushedIntoAFullRing = done;
        release.release();
        producer.join();
        QVERIFY(!pushedIntoAFullRing);
        // The block after slot 999 went to slot 0.
        QCOMPARE(w->ringWriteIndex(), 1);
        QCOMPARE(w->droppedBlocks(), uint64_t(0));
        QTRY_COMPARE_WITH_TIMEOUT(w->ringUsed(), 0, 30000);
        int stored = 0;
        // The buffers belong to the engine thread, so they are read there. The count is the full
        // ring plus the one block that had to wait.
        util::callOnOwnerThread(w, [&] { stored = w->channelBuffers().front()->storedCount; });
        QCOMPARE(stored, MeasurementWriter::kRingSize + 1);

        // A drain that stays away ends the wait after a bounded time; the block is dropped.
        QMetaObject::invokeMethod(w, [&] { held.release(); release.acquire(); }, Qt::QueuedConnection);
        held.acquire();
        for (int i = 0; i < MeasurementWriter::kRingSize; ++i)
            ina.push(t0 + 2000000, std::vector<int16_t>{1});
        // This push comes from the same thread that would release the engine, so only the writer's
        // own time limit can end it. Without that limit the test would hang here.
        ina.push(t0 + 3000000, std::vector<int16_t>{1});
        QCOMPARE(w->droppedBlocks(), uint64_t(1));
        release.release();
        util::callOnOwnerThread(w, [&] { w->reset(); });
        QCOMPARE(ina.recorder(), nullptr);
        QThread *mainThread = QCoreApplication::instance()->thread();
        // Qt lets an object be moved only from the thread it currently lives in, so the move runs
        // on the engine thread. After it the writer can be deleted here, and the engine is ended
        // last because destroying a running QThread aborts the program.
        util::callOnOwnerThread(w, [&] { w->moveToThread(mainThread); });
        delete w;
        engine.quit();
        engine.wait();
    }

    // The limit is set in hours and stored in microseconds: 2 * 3600 * 1000000 = 7200000000. The
    // recording itself then runs with a limit of one hour on the fake clock, so the test need not
    // wait for it.
    void maximumDurationEndsTheRecording()
    {
        FakeClock clock;
        RecorderRig rig;
        RecorderTestChannel &ina = rig.ina;
        MeasurementWriter &w = rig.w;
        w.setClock(clock.fn());
        w.setMaxDurationHours(2);
        QCOMPARE(managers::PersistentSettings::getInstance()->MeasurementMethod_DurationMax(),
                 Q_INT64_C(7200000000));
        QCOMPARE(w.maxDurationHours(), 2);
        w.setMaxDurationHours(1);
        QSignalSpy ongoing(&w, &MeasurementWriter::measurementOnGoingStatus);
        QSignalSpy elapsed(&w, &MeasurementWriter::maxTimeElapsed);
        QSignalSpy seconds(&w, &MeasurementWriter::recordingTimeChanged);
        QVERIFY(w.start(startStopRecord()));
        clock.advance(125 * 1000000LL);
        w.processQueue();
        QCOMPARE(seconds.last().at(0).toInt(), 125);
        // Told once a second, not at every drain (each is a queued call to the GUI thread).
        const int told = seconds.size();
        // Fifty drains of 10 milliseconds add half a second, so the recording stands at 125.5
        // seconds and the whole second has not changed. The full second after the loop leads to
        // 126.5, which is told as 126.
        for (int drain = 0; drain < 50; ++drain) {
            clock.advance(10 * 1000LL);
            w.processQueue();
        }
        QCOMPARE(seconds.size(), told);
        clock.advance(1000000LL);
        w.processQueue();
        QCOMPARE(seconds.size(), told + 1);
        QCOMPARE(seconds.last().at(0).toInt(), 126);
        QVERIFY(w.isRecording());
        // Takes off what has already passed, 126 seconds and the half second of the fifty drains,
        // so that the clock lands exactly on 3600 seconds. The end time is then compared without
        // any tolerance.
        clock.advance(3600 * 1000000LL - 126 * 1000000LL - 50 * 10 * 1000LL);
        w.processQueue();
        QVERIFY(!w.isRecording());
        QCOMPARE(ongoing.size(), 1);
        QCOMPARE(ongoing.first().at(0).toBool(), false);
        QCOMPARE(w.endTime() - w.referenceStart(), int64_t(3600) * 1000000);
        // The channels go after the stop delay, and only then is the end told.
        QCOMPARE(ina.recorder(), &w);
        QCOMPARE(elapsed.size(), 0);
        // The delayed stop needs a running event loop, which this macro provides while it waits.
        // Until then the recording has ended but the channel is still attached, and maxTimeElapsed
        // must not have been sent.
        QTRY_COMPARE_WITH_TIMEOUT(ina.recorder(), nullptr, 30000);
        QVERIFY(!w.isStopPending());
        QCOMPARE(elapsed.size(), 1);
        w.reset();
    }

    // No event loop runs between the stop and the checks, so the detaching must be done by
    // finishPendingStop itself and cannot come from the delayed stop.
    void finishPendingStopRunsTheStopOnce()
    {
        RecorderRig rig;
        RecorderTestChannel &ina = rig.ina;
        MeasurementWriter &w = rig.w;
        QVERIFY(w.start(startStopRecord()));
        w.stopRecording();
        w.finishPendingStop();
        QCOMPARE(ina.recorder(), nullptr);
        QVERIFY(!w.isStopPending());
        QVERIFY(!w.isRunning());
        w.reset();
    }

    void failedSavesLeaveNoFiles_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder missing") << "folder";
        QTest::newRow("preview cannot be created") << "preview";
        QTest::newRow("data file on a full medium") << "full";
        QTest::newRow("index on a full medium") << "fullindex";
        QTest::newRow("block too large to encode") << "oversized";
        QTest::newRow("name with a path") << "name";
    }
    // The save steps are called one by one instead of through saveRecording, so that the oversized
    // block can be put between the samples and the header. Each row prepares another obstacle
    // before the recording starts.
    void failedSavesLeaveNoFiles()
    {
        QFETCH(QString, how);
        RecorderRig rig;
        RecorderTestChannel &ina = rig.ina;
        MeasurementWriter &w = rig.w;
        QString dir = kDir;
        QString name = QStringLiteral("BAD");
        const QString base = m_root->path(kDir + "/BAD.dwco");
        if (how == "folder")
            dir = kDir + "/missing";
        else if (how == "preview")
            QVERIFY(QDir().mkpath(MeasurementDataFile::temporaryPath(base + ".preview")));
        else if (how == "full")
            QVERIFY(QFile::link("/dev/full", MeasurementDataFile::temporaryPath(base)));
        else if (how == "fullindex")
            QVERIFY(QFile::link("/dev/full", MeasurementDataFile::temporaryPath(base + ".preview.index")));
        else if (how == "name")
            name = QStringLiteral("../BAD");
        QVERIFY(w.start(startStopRecord()));
        ina.push(uint64_t(w.referenceStart()), std::vector<int16_t>{1, 2, 3});
        w.stopRecording();
        w.finishPendingStop();
        // Moves the pushed values from the ring into the channel buffers, from which the sample
        // blocks are written.
        w.processQueue();
        const QVariant info = saveInfo(name, dir);
        bool ok = w.openFiles(info);
        if (ok) {
            w.writeChannelBlocks();
            w.writeSampleBlocks();
            if (how == "oversized") {
                QByteArray big(70000, 'x');
                // 70000 bytes are more than the 65535 a block may have. No result of the write
                // steps is looked at here, so a failure in one of them has to be remembered until
                // closeFiles returns false.
                w.writeSampleBlock(0, 2, 0, 1000, big.constData(), uint32_t(big.size()));
            }
            w.writeHeaderBlock(info);
            ok = w.closeFiles(info);
        }
        QVERIFY(!ok);
        QVERIFY(w.writeFailed());
        w.reset();
        // This directory is the test's own obstacle and would be counted as a leftover by the next
        // check. The links to /dev/full are not removed here: the writer has to clear away
        // whatever stands under its temporary names.
        if (how == "preview")
            QDir(MeasurementDataFile::temporaryPath(base + ".preview")).removeRecursively();
        QVERIFY(!familyFileExists(*m_root, "BAD"));
        // The name "../BAD" leads out of kDir, where familyFileExists does not look, so the folder
        // outside is checked separately.
        QVERIFY(!QFile::exists(m_root->path("/mnt/mntuser/data/BAD.dwco")));

        // The writer is usable again: the next save succeeds with fresh tables.
        QVERIFY(w.start(startStopRecord()));
        w.stopRecording();
        QVERIFY(saveRecording(w, saveInfo("GOOD")));
        const Decoded d = decodeFamily(*m_root, "GOOD");
        QVERIFY(d.ok);
        // A first offset of 0 shows that the entries of the failed save were dropped and not
        // continued by the next one.
        QCOMPARE(d.dataEntries.front().offset, 0);
    }

    // Saves a family, then lets a second save of the same name run against a temporary file that
    // cannot take any bytes. The older data file must stay the same byte for byte and its index
    // must still be there.
    void failedSaveKeepsTheOlderFamily()
    {
        managers::ChannelsManager channels;
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        QVERIFY(w.start(startStopRecord()));
        w.stopRecording();
        QVERIFY(saveRecording(w, saveInfo("KEEP")));
        const QByteArray before = m_root->readFile(kDir + "/KEEP.dwco");
        const QString base = m_root->path(kDir + "/KEEP.dwco");
        QVERIFY(QFile::link("/dev/full", MeasurementDataFile::temporaryPath(base)));
        QVERIFY(w.start(startStopRecord()));
        w.stopRecording();
        QVERIFY(!saveRecording(w, saveInfo("KEEP")));
        QCOMPARE(m_root->readFile(kDir + "/KEEP.dwco"), before);
        QVERIFY(QFile::exists(base + ".index"));
        // Removes the link itself and not the device behind it. If the failed save has already
        // cleared it, the call just returns false.
        QFile::remove(MeasurementDataFile::temporaryPath(base));
    }

    // Each file of a family reaches the disk under its temporary name before it is renamed,
    // the folder after each rename, the data file's last: a power cut never leaves an empty
    // file under a measurement's name, nor a listed family without its companions.
    void savedFilesReachTheDiskBeforeTheirNames()
    {
        RecorderRig rig;
        QVERIFY(rig.w.start(startStopRecord()));
        rig.ina.push(uint64_t(rig.w.referenceStart()), std::vector<int16_t>(20, 5));
        rig.w.stopRecording();
        // The observed paths are brought to the same canonical form, so the comparison also holds
        // when the test root is reached through a link.
        const QString folder = QFileInfo(m_root->path(kDir)).canonicalFilePath();
        QStringList synced;
        QStringList present;
        // Notes at each sync which path it was for and which files of the family exist at that
        // moment. The second list makes the renames visible, since each shows as a name that has
        // lost its .tmp by the next folder sync.
        util::FileUtils::setSyncObserver([&](const std::string &path) {
            synced << QFileInfo(QString::fromStdString(path)).canonicalFilePath();
            present << QDir(folder).entryList({"SYNC.*"}, QDir::Files, QDir::Name).join(' ');
        });
        const bool saved = saveRecording(rig.w, saveInfo("SYNC"));
        // The observer refers to local variables, so it is taken out before the first check that
        // could leave the function.
        util::FileUtils::setSyncObserver({});
        QVERIFY(saved);
        const QString base = folder + "/SYNC.";
        // The folder synced with the temporaries' names before the renames where the file
        // system keeps no order among unsynced changes (FAT), and after each rename.
        const bool ordered = util::FileCalls::keepsOrder(folder.toStdString());
        // Four files synced under their temporary names, then the folder once for each of the four
        // renames. A file system that keeps no order adds one more folder sync before the renames,
        // which makes nine instead of eight.
        QStringList expected{base + "dwco.tmp", base + "dwco.preview.tmp", base + "dwco.index.tmp",
                             base + "dwco.preview.index.tmp", folder, folder, folder, folder};
        if (!ordered)
            expected << folder;
        QCOMPARE(synced, expected);
        // Takes out the extra entry, in which all four names still end in .tmp. Afterwards entries
        // 4 to 7 are the states after the four renames on either kind of file system.
        if (!ordered)
            QCOMPARE(present.takeAt(4), QStringLiteral("SYNC.dwco.index.tmp SYNC.dwco.preview.index.tmp SYNC.dwco.preview.tmp SYNC.dwco.tmp"));
        // The data file comes last.
        QCOMPARE(present.mid(4), QStringList({
                "SYNC.dwco.index.tmp SYNC.dwco.preview SYNC.dwco.preview.index.tmp SYNC.dwco.tmp",
                "SYNC.dwco.index SYNC.dwco.preview SYNC.dwco.preview.index.tmp SYNC.dwco.tmp",
                "SYNC.dwco.index SYNC.dwco.preview SYNC.dwco.preview.index SYNC.dwco.tmp",
                "SYNC.dwco SYNC.dwco.index SYNC.dwco.preview SYNC.dwco.preview.index"}));
    }

    // A save never replaces files it did not write: one that finds a family of its name in
    // place (the engine chose the name free, so it is another writer's) fails and leaves it as
    // it was, with none of its own files beside it.
    void saveNeverReplacesAFamilyItDidNotWrite()
    {
        RecorderRig rig;
        QMap<QString, QByteArray> first;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(rig.w.start(startStopRecord()));
            // Ten values in the first round and forty in the second, so a family that was replaced
            // would differ in content and length.
            rig.ina.push(uint64_t(rig.w.referenceStart()), std::vector<int16_t>(size_t(10 + 30 * round), 2));
            rig.w.processQueue();
            rig.w.stopRecording();
            if (round == 0) {
                QVERIFY(saveRecording(rig.w, saveInfo("TWICE")));
                for (const QString &file : QDir(m_root->path(kDir)).entryList(QDir::Files | QDir::Hidden))
                    first.insert(file, m_root->readFile(kDir + "/" + file));
                // Exactly the four files of one family, with hidden files included in the listing,
                // so a temporary left under a hidden name would be noticed as well.
                QCOMPARE(first.size(), 4);
                continue;
            }
            QVERIFY(!saveRecording(rig.w, saveInfo("TWICE")));
        }
        QMap<QString, QByteArray> after;
        for (const QString &file : QDir(m_root->path(kDir)).entryList(QDir::Files | QDir::Hidden))
            after.insert(file, m_root->readFile(kDir + "/" + file));
        // Compares names and contents together: a changed file, a missing one and an extra one
        // left by the refused save would each make the maps differ.
        QCOMPARE(after, first);
        QVERIFY(decodeFamily(*m_root, "TWICE").ok);
    }

private:
    // Made anew by init and released by cleanup, so it is valid only while a test runs.
    std::unique_ptr<TestDeviceRoot> m_root;
};

// Creates a QCoreApplication without a GUI, which is enough for the queued calls and the delayed
// stop the tests rely on. The moc file is included below because the class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMeasurementWriter)
#include "tst_measurementwriter.moc"
