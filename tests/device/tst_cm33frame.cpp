/*
 * Tests the byte layout of what is exchanged over the link: frames with a four-byte header of
 * method id and payload size, both 16-bit little-endian, and two fixed-size messages that start
 * with a marker instead. Building is compared byte by byte, and parsing is given complete,
 * overlong and cut-off input. The last test makes sure that the kinds cannot be mistaken for one
 * another.
 */
#include "device/Cm33Frame.h"
#include "device/Cm33LinkMarkers.h"
#include "device/Cm33PowerOffMessage.h"
#include "device/Cm33SyncMessage.h"

#include <QtTest>

class TestCm33Frame : public QObject
{
    Q_OBJECT
private slots:
    void build();
    void parse_data();
    void parse();
    void linkMessages();
};

void TestCm33Frame::build()
{
    const quint8 payload[3] = {0xAA, 0xBB, 0xCC};
    QCOMPARE(Cm33Frame::build(0x1234, 3, payload), QByteArray::fromHex("34120300aabbcc"));
    // A null payload is allowed when the size is 0; the result is the bare header.
    QCOMPARE(Cm33Frame::build(53, 0, nullptr), QByteArray::fromHex("35000000"));
}

void TestCm33Frame::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("exact") << QByteArray::fromHex("10000300010203") << true << 16 << QByteArray::fromHex("010203");
    QTest::newRow("empty payload") << QByteArray::fromHex("36000000") << true << 54 << QByteArray();
    // The size field decides, not the delivered length: size 1 takes the byte 02 and leaves 03 03
    // unread.
    QTest::newRow("trailing bytes ignored") << QByteArray::fromHex("2c000100020303") << true << 44 << QByteArray::fromHex("02");
    // The header claims 255 payload bytes but two follow, so the frame is refused rather than
    // shortened.
    QTest::newRow("size beyond delivered") << QByteArray::fromHex("1000ff000102") << false << 0 << QByteArray();
    QTest::newRow("size one too many") << QByteArray::fromHex("2700120001") << false << 0 << QByteArray();
    QTest::newRow("short header") << QByteArray::fromHex("100003") << false << 0 << QByteArray();
    QTest::newRow("nothing") << QByteArray() << false << 0 << QByteArray();
}

void TestCm33Frame::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, id);
    QFETCH(QByteArray, payload);
    // A copy of exactly the delivered bytes, so that a read past them would be caught by ASan.
    std::vector<char> delivered(bytes.begin(), bytes.end());
    const auto frame = Cm33Frame::parse(delivered.data(), delivered.size());
    QCOMPARE(frame.has_value(), valid);
    // An empty optional must not be dereferenced, so invalid rows end here.
    if (!valid)
        return;
    QCOMPARE(int(frame->methodID), id);
    QCOMPARE(int(frame->size), payload.size());
    QCOMPARE(frame->payload, payload);
}

void TestCm33Frame::linkMessages()
{
    // The 16 bytes are the marker, -5 as a 64-bit little-endian number, 950 as b6 03 and 65534 as
    // fe ff.
    const auto sync = Cm33SyncMessage::make(-5, 950, 65534).toBytes();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sync.data()), int(sync.size())),
             QByteArray::fromHex("53594e43fbffffffffffffffb603feff"));
    const auto back = Cm33SyncMessage::fromBytes(sync.data(), sync.size());
    QVERIFY(back);
    QCOMPARE(back->timeMicros, qint64(-5));
    QCOMPARE(back->word10, quint16(65534));

    const auto off = Cm33PowerOffMessage::make(Cm33PowerOffMessage::Restart).toBytes();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(off.data()), int(off.size())),
             QByteArray::fromHex("504f464602000000"));
    QVERIFY(cm33::kSyncMarker != cm33::kPowerOffMarker);
    // Neither is taken for the other, and neither reads as a frame.
    QVERIFY(!Cm33PowerOffMessage::fromBytes(sync.data(), 8));
    // The call above passes just 8 bytes, the length of a power-off message, so the marker has to
    // cause the refusal there.
    QVERIFY(!Cm33SyncMessage::fromBytes(off.data(), off.size()));
    // Read as a frame header, bytes 2 and 3 of the sync marker (4e 43) mean a payload of 17230
    // bytes, far more than delivered. Changing a marker must keep this property.
    QVERIFY(!Cm33Frame::parse(sync.data(), sync.size()));
    QVERIFY(!Cm33Frame::parse(off.data(), off.size()));
}

QTEST_GUILESS_MAIN(TestCm33Frame)
#include "tst_cm33frame.moc"
