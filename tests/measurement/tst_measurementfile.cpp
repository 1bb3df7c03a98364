// The measurement file family byte for byte: version block, sample blocks, checksum block and
// index files, as other programs read them.
#include "RecorderFixtures.h"
#include "TestDeviceRoot.h"

#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/TemplObj.h"
#include "Util/Common/Crc.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementIndexFile.h"

#include <QtTest>

namespace {

const QString kDir = QStringLiteral("/mnt/mntuser/data/Measurements");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

struct Family
{
    QByteArray data, preview, dataIndex, previewIndex;
    std::vector<MeasurementIndexFile::Entry> dataEntries, previewEntries;
    QString dataId, previewId;

    QByteArray dataBlock(size_t i) const
    {
        const auto &e = dataEntries.at(i);
        return data.mid(e.offset, e.length);
    }
    QByteArray previewBlock(size_t i) const
    {
        const auto &e = previewEntries.at(i);
        return preview.mid(e.offset, e.length);
    }
};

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

} // namespace

class TestMeasurementFile : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root.reset(new TestDeviceRoot);
        QDir().mkpath(m_root->path(kDir));
    }
    void cleanup() { m_root.reset(); }

    void versionBlockAndRunningChecksum()
    {
        managers::ChannelsManager channels;
        MeasurementWriter w;
        w.setChannelsManager(&channels);
        QVERIFY(w.openFiles(saveInfo("V")));
        QCOMPARE(w.runningChecksum(), 0x601C56FCu);
        // The running checksum is not the standard CRC-32 of the block.
        const QByteArray version = hex("81 65 30 2e 31 2e 30");
        QCOMPARE(util::crc32(version.constData(), size_t(version.size())), 0x601C56FCu);
        QVERIFY(w.closeFiles(saveInfo("V")));
        const Family f = readFamily(*m_root, "V");
        QCOMPARE(f.dataBlock(0), version);
        QCOMPARE(f.previewBlock(0), version);
        // Version and checksum only: the checksum is the running value after the version block.
        QCOMPARE(f.dataEntries.size(), size_t(2));
        QCOMPARE(f.dataBlock(1), hex("82 01 1a 60 1c 56 fc"));
        QCOMPARE(f.previewBlock(1), f.dataBlock(1));
    }

    void sampleBlockBytes_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("flag");
        QTest::addColumn<qulonglong>("offset");
        QTest::addColumn<uint>("period");
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QByteArray>("golden");
        QTest::newRow("int16 triplets")
            << 0 << 2 << 0ull << 1000u << hex("0100ffff0200")
            << hex("86 04 00 00 19 03e8 02 46 0100ffff0200");
        QTest::newRow("float triplets, second block")
            << 23 << 10 << 10876000ull << 1000u << hex("0000803f 0000c07f 00002041")
            << hex("86 04 17 1a 00a5f460 19 03e8 0a 4c 0000803f0000c07f00002041");
        QTest::newRow("int16 single, offset beyond 32 bits")
            << 1 << 1 << 65536000000ull << 100000u << hex("ff7f")
            << hex("86 04 01 1b 0000000f42400000 1a 000186a0 01 42 ff7f");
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
        for (qulonglong v : {qulonglong(channel), offset, qulonglong(period), qulonglong(flag)})
            tree->add(std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>>(long(v)));
        tree->add(std::make_shared<wrapper::Data>(reinterpret_cast<const uint8_t *>(values.constData()),
                                                  uint32_t(values.size())));
        QCOMPARE(MeasurementWriter::encodeBlock(tree), golden);
        // Sample blocks never reach the preview.
        QCOMPARE(f.previewEntries.size(), size_t(2));
        // The checksum block holds the running value over every block before it.
        uint32_t recomputed = 0;
        QVERIFY(MeasurementDataFile::recomputeChecksum(m_root->path(kDir + "/S.dwco"),
                                                       f.dataEntries, recomputed));
        QByteArray checksum = hex("82 01 1a 00000000");
        qToBigEndian<quint32>(recomputed, checksum.data() + 3);
        QCOMPARE(f.dataBlock(2), checksum);
        QCOMPARE(f.previewBlock(1), checksum);
    }

    void indexFileLayout()
    {
        const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        const QByteArray bytes = MeasurementIndexFile::encode(
            id, {{0, 7}, {7, 300}, {307, 65279}, {65586, 7}});
        const QByteArray golden = QByteArray("ocwd") + id.toLatin1()
                                  + hex("00000000 07000000  07000000 2c010000"
                                        "33010000 fffe0000  32000100 07000000");
        QCOMPARE(bytes, golden);
        QCOMPARE(bytes.size(), 40 + 4 * 8);
        // Read as a little-endian integer the magic is 0x6477636f.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData()), 0x6477636fu);

        QString readId;
        std::vector<MeasurementIndexFile::Entry> entries;
        QVERIFY(MeasurementIndexFile::decode(bytes, readId, entries));
        QCOMPARE(readId, id);
        QCOMPARE(entries.size(), size_t(4));
        QCOMPARE(entries[2].offset, 307);
        QCOMPARE(entries[2].length, 65279);
    }

    void indexFileRefusesBrokenInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray id(36, 'a');
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong magic") << QByteArray("dwco") + id;
        QTest::newRow("short id") << QByteArray("ocwd") + id.left(20);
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
        QCOMPARE(f.dataId.size(), 36);
        QCOMPARE(f.dataId, f.dataId.toLower());
        QCOMPARE(f.previewId, f.dataId);
        int32_t expected = 0;
        for (const auto &e : f.dataEntries) {
            QCOMPARE(e.offset, expected);
            expected += e.length;
        }
        QCOMPARE(expected, f.data.size());
    }

private:
    std::unique_ptr<TestDeviceRoot> m_root;
};

QTEST_GUILESS_MAIN(TestMeasurementFile)
#include "tst_measurementfile.moc"
