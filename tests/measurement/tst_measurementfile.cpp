// The measurement file family byte for byte: version block, sample blocks, checksum block and
// index files, as other programs read them.
#include "RecorderFixtures.h"
#include "TestDeviceRoot.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/TemplObj.h"
#include "Util/Common/Crc.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/CborNodes.h"
#include "measurement/MeasurementChannelDescription.h"
#include "measurement/MeasurementIndexFile.h"

#include <QtTest>

namespace {

// Path as the device sees it; m_root->path() maps it into the test root of the running test, so
// one string serves both to create the directory and to read the files back.
const QString kDir = QStringLiteral("/mnt/mntuser/data/Measurements");

// Spaces only group the digits by CBOR item and are dropped before decoding: "82 01" gives the two
// bytes 0x82 0x01.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The raw bytes of the four files of one recording, next to the entries decoded from its two index
// files. Blocks are cut out by offset and length from the index, so a wrong index entry also shows
// up as wrong block bytes.
struct Family
{
    QByteArray data, preview, dataIndex, previewIndex;
    std::vector<MeasurementIndexFile::Entry> dataEntries, previewEntries;
    QString dataId, previewId;

    QByteArray dataBlock(size_t i) const
    {
        // at() throws when the index holds fewer entries than the test expects, instead of reading
        // past the vector.
        const auto &e = dataEntries.at(i);
        return data.mid(e.offset, e.length);
    }
    QByteArray previewBlock(size_t i) const
    {
        const auto &e = previewEntries.at(i);
        return preview.mid(e.offset, e.length);
    }
};

// The four names grow from one base by suffix: S gives S.dwco, S.dwco.preview, S.dwco.index and
// S.dwco.preview.index. Call it after closeFiles or a completed save, once the checksum blocks are
// written.
Family readFamily(const TestDeviceRoot &root, const QString &name)
{
    Family f;
    const QString base = kDir + QLatin1Char('/') + name + QStringLiteral(".dwco");
    f.data = root.readFile(base);
    f.preview = root.readFile(base + QStringLiteral(".preview"));
    f.dataIndex = root.readFile(base + QStringLiteral(".index"));
    f.previewIndex = root.readFile(base + QStringLiteral(".preview.index"));
    MeasurementIndexFile::decode(f.dataIndex, f.dataId, f.dataEntries);
    MeasurementIndexFile::decode(f.previewIndex, f.previewId, f.previewEntries);
    return f;
}

// The block as the tree encoder writes what the tree decoder reads from it: its maps in key
// order, every item in its shortest form. Empty when the block does not decode.
QByteArray treeForm(const wrapper::CborBlock &block)
{
    const auto tree = wrapper::decodeCbor(block.data(), block.size());
    // A block that does not decode becomes an empty array, which cannot equal a block that holds
    // bytes, so the caller's comparison fails.
    return tree ? MeasurementWriter::encodeBlock(tree) : QByteArray();
}

// Copies the bytes, so the result stays valid after the block changes or goes away.
QByteArray bytesOf(const wrapper::CborBlock &block)
{
    return QByteArray(reinterpret_cast<const char *>(block.data()), int(block.size()));
}

} // namespace

class TestMeasurementFile : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before every test function and every data row. Each row therefore starts
    // with an empty directory, and all rows of sampleBlockBytes can use the name S.
    void init()
    {
        m_root.reset(new TestDeviceRoot);
        QDir().mkpath(m_root->path(kDir));
    }
    // Runs after failed tests too, so the old root is destroyed before init constructs the next
    // one.
    void cleanup() { m_root.reset(); }

    void versionBlockAndRunningChecksum()
    {
        managers::ChannelsManager channels;
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        QVERIFY(w.openFiles(saveInfo("V")));
        // Nothing but openFiles has run yet, so the version block is already part of the running
        // value at this point.
        QCOMPARE(w.runningChecksum(), 0x601C56FCu);
        // The running checksum is not the standard CRC-32 of the block.
        const QByteArray version = hex("81 65 30 2e 31 2e 30");
        // The seven bytes are an array of one (81) with a text of five bytes (65), "0.1.0".
        QCOMPARE(util::crc32(version.constData(), size_t(version.size())), 0x601C56FCu);
        QVERIFY(w.closeFiles(saveInfo("V")));
        const Family f = readFamily(*m_root, "V");
        QCOMPARE(f.dataBlock(0), version);
        QCOMPARE(f.previewBlock(0), version);
        // Version and checksum only: the checksum is the running value after the version block.
        QCOMPARE(f.dataEntries.size(), size_t(2));
        // An array of two (82): block number 1, then the checksum behind a four-byte integer head
        // (1a), most significant byte first. The value cannot cover the block that carries it.
        QCOMPARE(f.dataBlock(1), hex("82 01 1a 60 1c 56 fc"));
        QCOMPARE(f.previewBlock(1), f.dataBlock(1));
    }

    // The golden bytes hold block number, channel, offset, period, flag and values, while the
    // columns put the flag second. The rows vary the width of the integer heads: values up to 23
    // sit in the head byte, then 18, 19, 1a and 1b announce one, two, four and eight bytes.
    void sampleBlockBytes_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("flag");
        QTest::addColumn<qulonglong>("offset");
        QTest::addColumn<uint>("period");
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QByteArray>("golden");
        // Channel 0 and offset 0 take one byte each, period 1000 is 03e8 behind 19, and six value
        // bytes give the head 46.
        QTest::newRow("int16 triplets")
            << 0 << 2 << 0ull << 1000u << hex("0100ffff0200")
            << hex("86 04 00 00 19 03e8 02 46 0100ffff0200");
        // Channel 23 (17) is the largest number that fits in the head byte. The floats are 1.0,
        // NaN and 10.0 in little-endian order; the NaN has to come through with its bits
        // unchanged.
        QTest::newRow("float triplets, second block")
            << 23 << 10 << 10876000ull << 1000u << hex("0000803f 0000c07f 00002041")
            << hex("86 04 17 1a 00a5f460 19 03e8 0a 4c 0000803f0000c07f00002041");
        // The offset is 0xf42400000 and needs the eight-byte form; the period 100000 is 0x186a0
        // and no longer fits in two bytes.
        QTest::newRow("int16 single, offset beyond 32 bits")
            << 1 << 1 << 65536000000ull << 100000u << hex("ff7f")
            << hex("86 04 01 1b 0000000f42400000 1a 000186a0 01 42 ff7f");
        // Offset 24 is the smallest value that needs an extra byte (18 18), while period 23 next
        // to it still fits in its head (17).
        QTest::newRow("float single, channel above 255")
            << 300 << 9 << 24ull << 23u << hex("0000c07f")
            << hex("86 04 19 012c 18 18 17 09 44 0000c07f");
    }
    void sampleBlockBytes()
    {
        QFETCH(int, channel);
        QFETCH(int, flag);
        QFETCH(qulonglong, offset);
        QFETCH(uint, period);
        QFETCH(QByteArray, values);
        QFETCH(QByteArray, golden);
        managers::ChannelsManager channels;
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        QVERIFY(w.openFiles(saveInfo("S")));
        w.writeSampleBlock(uint16_t(channel), uint8_t(flag), offset, period, values.constData(),
                           uint32_t(values.size()));
        QVERIFY(w.closeFiles(saveInfo("S")));
        const Family f = readFamily(*m_root, "S");
        QCOMPARE(f.dataEntries.size(), size_t(3)); // version, sample, checksum
        QCOMPARE(f.dataBlock(1), golden);
        // Exactly what the tree encoder makes of the block.
        auto tree = MeasurementWriter::newBlockList(4);
        // Block order, not column order. With the 4 from newBlockList in front and the value bytes
        // added last, the array has six items, hence the 86 that opens each golden block.
        for (qulonglong v : {qulonglong(channel), offset, qulonglong(period), qulonglong(flag)})
            tree->add(std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>>(long(v)));
        tree->add(std::make_shared<wrapper::Data>(reinterpret_cast<const uint8_t *>(values.constData()),
                                                  uint32_t(values.size())));
        QCOMPARE(MeasurementWriter::encodeBlock(tree), golden);
        // Sample blocks never reach the preview.
        QCOMPARE(f.previewEntries.size(), size_t(2));
        // The checksum block holds the running value over every block before it.
        uint32_t recomputed = 0;
        // Recomputed from the file on disk by way of the index entries, independently of the value
        // the writer kept while writing.
        QVERIFY(MeasurementDataFile::recomputeChecksum(m_root->path(kDir + "/S.dwco"),
                                                       f.dataEntries, recomputed));
        QByteArray checksum = hex("82 01 1a 00000000");
        // Overwrites the four zero bytes after 82 01 1a; CBOR integers are big-endian whatever the
        // host is.
        qToBigEndian<quint32>(recomputed, checksum.data() + 3);
        QCOMPARE(f.dataBlock(2), checksum);
        // The preview ends with the data file's checksum, although the sample block that went into
        // that value is absent from the preview.
        QCOMPARE(f.previewBlock(1), checksum);
    }

    // The blocks besides the samples are written without a tree: the same bytes as the tree's.
    void channelBlockAsTheTreeWritesIt_data()
    {
        // The rows reach the special case for analog channels, a text with more UTF-8 bytes than
        // characters, a text of length zero, and -1e300, which a detour through float would lose.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("minRange");
        QTest::newRow("analog") << int(AbstractChannel::FORMAT_ANALOG) << QStringLiteral("INA-1") << -1.0;
        QTest::newRow("calculated, text beyond ASCII")
            << int(AbstractChannel::FORMAT_CALCULATION) << QStringLiteral("Förderdruck ∆p") << -1e300;
        QTest::newRow("CAN, empty name") << int(AbstractChannel::FORMAT_CAN_SENSOR) << QString() << 0.0;
    }
    void channelBlockAsTheTreeWritesIt()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(double, minRange);
        MeasurementChannelDescription c;
        c.colour = QStringLiteral("#2f5597");
        c.unit = QStringLiteral("bar");
        c.description = name + QStringLiteral(" description");
        c.name = name;
        c.decimalPlaces = 3;
        c.quantity = -7;
        // Too large for a two-byte integer, so it needs the four-byte form; the quantity of -7
        // above covers CBOR's separate type for negative numbers.
        c.unitType = 300000;
        c.currentUnitType = 1;
        c.formatType = format;
        c.fullScale = 0.1;
        c.samplingPeriod = 100.0;
        c.offset = -2.5;
        c.minRange = minRange;
        c.maxRange = 600.0;
        wrapper::CborBlock block;
        QVERIFY(MeasurementWriter::encodeChannelBlock(block, 300, c));
        QCOMPARE(bytesOf(block), treeForm(block));
        const auto tree = wrapper::decodeCbor(block.data(), block.size());
        QCOMPARE(recorderfixtures::intAt(tree, 0), long(MeasurementDataFile::BLOCK_CHANNEL));
        QCOMPARE(recorderfixtures::intAt(tree, 1), 300L);
        const auto map = recorderfixtures::mapAt(tree, 2);
        // 24 is the smallest count that no longer fits in a CBOR head byte. Adding or removing a
        // key changes this number.
        QCOMPARE(map->entries.size(), size_t(24));
        QCOMPARE(recorderfixtures::textOf(map, "name"), name);
        QCOMPARE(recorderfixtures::doubleOf(map, "minRange"), minRange);
        // The description was filled with 100.0, so this entry is not the samplingPeriod field
        // passed through unchanged.
        QCOMPARE(recorderfixtures::doubleOf(map, "samplingPeriod"), 1000.0);
        // Analog channels are stored as type 0; the other formats keep their enum value.
        QCOMPARE(recorderfixtures::intOf(map, "type"), format == AbstractChannel::FORMAT_ANALOG ? 0L : long(format));
        // The online header's tree holds the same map.
        wrapper::CborBlock online;
        // encode writes from begin() and its result goes to finish(), which must accept it before
        // the bytes are read. Both forms get the same two arguments, or the maps would differ.
        QVERIFY(online.finish(c.encode(online.begin(), "3.3", 1000.0)));
        QCOMPARE(MeasurementWriter::encodeBlock(c.toMap("3.3", 1000.0)), bytesOf(online));
    }

    // The second column is the expected number of entries in the nested parameters map, which
    // depends on the measurement method.
    void headerBlockAsTheTreeWritesIt_data()
    {
        QTest::addColumn<QVariant>("record");
        QTest::addColumn<int>("parameters");
        QTest::newRow("start/stop") << startStopRecord() << 1;
        MeasurementData logger;
        logger.methodType = 2;
        logger.storageInterval = 1000;
        // Beyond the range of a signed 32-bit integer (2147483647), hence the LL suffix.
        logger.storageTime = 3600000000LL;
        logger.recordMinMax = true;
        QTest::newRow("data logger") << logger.toVariant() << 6;
        // The same object goes on with the trigger switched on, which raises the expected count
        // from 6 to 10.
        logger.triggerEnable = true;
        logger.pretriggerTime = 5000000;
        logger.triggerChannelName = QStringLiteral("INA-1");
        logger.triggerChannelLevel = -0.3f;
        logger.triggerChannelUnit = QStringLiteral("°C");
        QTest::newRow("data logger with trigger") << logger.toVariant() << 10;
        MeasurementData online;
        online.methodType = MeasurementEnums::MEASUREMENT_METHOD_TYPE_ONLINE_MEASUREMENT;
        online.storageInterval = 1000;
        online.storageTime = 10000;
        QTest::newRow("online") << online.toVariant() << 0;
    }
    void headerBlockAsTheTreeWritesIt()
    {
        QFETCH(QVariant, record);
        QFETCH(int, parameters);
        managers::ChannelsManager channels;
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        // The record has to be given to the writer first: the header's parameters come from it,
        // while name and comment come from the save info.
        QVERIFY(w.start(record));
        MeasurementSaveInfo info;
        MeasurementSaveInfo::fromVariant(saveInfo(QStringLiteral("Prüfstand 3")), info);
        // Each character takes two bytes in UTF-8, so the length is 600 (0x0258) and not 300.
        info.comment = QString(300, QChar(0x00e9)); // a text head of two bytes
        wrapper::CborBlock block;
        QVERIFY(w.encodeHeaderBlock(block, info));
        QCOMPARE(bytesOf(block), treeForm(block));
        const auto tree = wrapper::decodeCbor(block.data(), block.size());
        QCOMPARE(recorderfixtures::intAt(tree, 0), long(MeasurementDataFile::BLOCK_HEADER));
        const auto map = recorderfixtures::mapAt(tree, 1);
        // The outer map has 15 entries for every row; only the parameters map inside it varies.
        QCOMPARE(map->entries.size(), size_t(15));
        QCOMPARE(recorderfixtures::textOf(map, "name"), info.name);
        QCOMPARE(recorderfixtures::textOf(map, "comment"), info.comment);
        QCOMPARE(recorderfixtures::textOf(map, "startMeasDateTime"), QStringLiteral("05.03.2024 14:07:09"));
        const auto *params = cbornodes::asMap(cbornodes::mapValue(*map, "parameters"));
        QVERIFY(params);
        QCOMPARE(params->entries.size(), size_t(parameters));
        w.reset();
    }

    // The comment alone takes 70000 bytes. The encoder has to report failure and leave the block
    // empty, so that no half-written header can be mistaken for a usable one.
    void blockTooLargeIsRefused()
    {
        managers::ChannelsManager channels;
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        QVERIFY(w.start(startStopRecord()));
        MeasurementSaveInfo info;
        MeasurementSaveInfo::fromVariant(saveInfo(QStringLiteral("L")), info);
        info.comment = QString(70000, QLatin1Char('x'));
        wrapper::CborBlock block;
        QVERIFY(!w.encodeHeaderBlock(block, info));
        QVERIFY(block.isEmpty());
        w.reset();
    }

    void indexFileLayout()
    {
        const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        // The entries follow on from each other: 0 + 7 = 7, 7 + 300 = 307, 307 + 65279 = 65586.
        const QByteArray bytes = MeasurementIndexFile::encode(
            id, {{0, 7}, {7, 300}, {307, 65279}, {65586, 7}});
        // Magic, 36 characters of id, then offset and length per block as little-endian 32-bit
        // values: 300 is 0x012c and becomes 2c 01 00 00, 65586 is 0x10032 and becomes 32 00 01 00.
        const QByteArray golden = QByteArray("ocwd") + id.toLatin1()
                                  + hex("00000000 07000000  07000000 2c010000"
                                        "33010000 fffe0000  32000100 07000000");
        QCOMPARE(bytes, golden);
        // 4 bytes of magic and 36 of id make 40; each block adds 8, giving 72 here.
        QCOMPARE(bytes.size(), 40 + 4 * 8);
        // Read as a little-endian integer the magic is 0x6477636f.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData()), 0x6477636fu);

        QString readId;
        std::vector<MeasurementIndexFile::Entry> entries;
        QVERIFY(MeasurementIndexFile::decode(bytes, readId, entries));
        QCOMPARE(readId, id);
        QCOMPARE(entries.size(), size_t(4));
        QCOMPARE(entries[2].offset, 307);
        // 65279 is 0xfeff: both low bytes have their top bit set, so a sign extension while
        // joining the bytes would show.
        QCOMPARE(entries[2].length, 65279);
    }

    void indexFileRefusesBrokenInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 36 characters is the full id length, so the wrong magic row has a valid size of 40 bytes
        // and only its first four bytes can cause the refusal.
        const QByteArray id(36, 'a');
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong magic") << QByteArray("dwco") + id;
        QTest::newRow("short id") << QByteArray("ocwd") + id.left(20);
        // 44 bytes: an offset without its length, so the part after the id is not a multiple of 8.
        QTest::newRow("half a pair") << QByteArray("ocwd") + id + hex("00000000");
    }
    void indexFileRefusesBrokenInput()
    {
        QFETCH(QByteArray, bytes);
        QString id;
        std::vector<MeasurementIndexFile::Entry> entries;
        QVERIFY(!MeasurementIndexFile::decode(bytes, id, entries));
    }

    void indexOfSavedFamily()
    {
        managers::ChannelsManager channels;
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        QVERIFY(w.start(startStopRecord()));
        QVERIFY(saveRecording(w, saveInfo("I")));
        const Family f = readFamily(*m_root, "I");
        // version, header, checksum; the id is the header's, without braces, lower case.
        QCOMPARE(f.dataIndex.size(), 40 + 3 * 8);
        QCOMPARE(f.previewIndex.size(), 40 + 3 * 8);
        QVERIFY(f.dataIndex.startsWith("ocwd"));
        // The length of a UUID in its 8-4-4-4-12 form with hyphens; braces would make it 38.
        QCOMPARE(f.dataId.size(), 36);
        QCOMPARE(f.dataId, f.dataId.toLower());
        QCOMPARE(f.previewId, f.dataId);
        // Walks the blocks in order: each must start where the one before ended, and the last must
        // end at the end of the file, so no byte lies outside the index.
        int32_t expected = 0;
        for (const auto &e : f.dataEntries) {
            QCOMPARE(e.offset, expected);
            expected += e.length;
        }
        QCOMPARE(expected, f.data.size());
    }

private:
    // Null between tests; init fills it and cleanup empties it.
    std::unique_ptr<TestDeviceRoot> m_root;
};

// Supplies main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMeasurementFile)
#include "tst_measurementfile.moc"
