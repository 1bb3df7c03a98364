/*
 * Feeds hand-built CBOR bytes to the maintenance protocol functions and compares the results with
 * tables of expected values. A message goes through decodeRequest, then requestCode, then
 * argumentKinds and validateArguments; a failed check is wrapped by makeParameterError, encoded
 * and compared byte for byte. For row replies, the size verdict of fitsOneMessage is checked
 * against lengths counted by hand. The tests share no state: each row brings its own message or
 * numbers, so rows can be added or reordered freely.
 */
#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/TemplObj.h"
#include "maintenance/MaintenanceProtocol.h"

#include <QtTest>

using namespace maintenance;

// The message form of the maintenance protocol: which received messages become requests, which
// request code they carry, and the argument check with its error texts.
class TestMaintenanceProtocol : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs each slot with the one of the same name plus _data and runs the test once per
    // row, so both names must change together.
    void decoding_data();
    void decoding();
    void validation_data();
    void validation();
    void repliesWithinOneMessage_data();
    void repliesWithinOneMessage();
};

void TestMaintenanceProtocol::decoding_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("isRequest");
    QTest::addColumn<int>("code"); // -100: no request code
    // Counts the children left after decoding, including the request code itself but not a dropped
    // null.
    QTest::addColumn<int>("elements");

    const int none = -100;
    QTest::newRow("ping") << QByteArray("\x81\x02", 2) << true << 2 << 1;
    // The code is taken from the low 32 bits: 0x100000002 leaves 2.
    QTest::newRow("2^32 + 2 is a ping") << QByteArray::fromHex("811b0000000100000002") << true << 2 << 1;
    QTest::newRow("disconnect") << QByteArray("\x81\x20", 2) << true << -1 << 1;
    // 0x21 encodes -1 - 1 = -2. It still decodes as a request, since a bad code is reported by
    // requestCode and not by decodeRequest.
    QTest::newRow("-2") << QByteArray("\x81\x21", 2) << true << none << 1;
    QTest::newRow("31") << QByteArray("\x81\x18\x1f", 3) << true << none << 1;
    QTest::newRow("30") << QByteArray("\x81\x18\x1e", 3) << true << 30 << 1;
    QTest::newRow("text code") << QByteArray("\x81\x64ping", 6) << true << none << 1;
    QTest::newRow("empty array") << QByteArray("\x80", 1) << true << none << 0;
    // [5, null, 0x2000, 1] announces four elements and keeps three; one null goes, and the rest
    // move up a place.
    QTest::newRow("first null dropped") << QByteArray("\x84\x05\xf6\x19\x20\x00\x01", 7) << true << 5 << 3;
    QTest::newRow("leading null dropped") << QByteArray("\x82\xf6\x02", 3) << true << 2 << 1;
    // [4, null, null, 1] loses one null and keeps the other, which leaves three elements.
    QTest::newRow("second null stays") << QByteArray("\x84\x04\xf6\xf6\x01", 5) << true << 4 << 3;
    QTest::newRow("map") << QByteArray("\xa1\x01\x02", 3) << false << none << 0;
    QTest::newRow("integer") << QByteArray("\x05", 1) << false << none << 0;
    QTest::newRow("text") << QByteArray("\x61x", 2) << false << none << 0;
    // CBOR's own array of indefinite length is an array as well; one without its break is not.
    QTest::newRow("indefinite array") << QByteArray("\x9f\x02\xff", 3) << true << 2 << 1;
    QTest::newRow("indefinite get value") << QByteArray::fromHex("9f051920000aff") << true << 5 << 3;
    QTest::newRow("indefinite, null dropped") << QByteArray::fromHex("9f05f6051907d0ff") << true << 5 << 3;
    QTest::newRow("indefinite without break") << QByteArray::fromHex("9f0519200001") << false << none << 0;
    // 0x19 announces a two-byte number, so the final ff is read as part of that number and not as
    // the break.
    QTest::newRow("indefinite, element cut off") << QByteArray::fromHex("9f0519ff") << false << none << 0;
    QTest::newRow("indefinite empty") << QByteArray::fromHex("9fff") << true << none << 0;
    QTest::newRow("cut off") << QByteArray("\x83\x05\x19", 3) << false << none << 0;
    QTest::newRow("empty") << QByteArray() << false << none << 0;
    QTest::newRow("too long") << QByteArray(65536, '\x80') << false << none << 0;
}

// Checks the three outcomes in turn: whether the bytes are a request, how many elements it has,
// and whether its code is known.
void TestMaintenanceProtocol::decoding()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, isRequest);
    QFETCH(int, code);
    QFETCH(int, elements);
    const auto request = decodeRequest(reinterpret_cast<const uint8_t *>(message.constData()),
                                       size_t(message.size()));
    QCOMPARE(bool(request), isRequest);
    // A refused message gives a null request, so nothing below may touch it.
    if (!request)
        return;
    QCOMPARE(int(request->children.size()), elements);
    // Preset to the table's marker for no code: the last comparison then also proves that a
    // failing requestCode leaves the output untouched.
    int32_t got = -100;
    QCOMPARE(requestCode(*request, &got), code != -100);
    QCOMPARE(int(got), code);
}

void TestMaintenanceProtocol::validation_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("error"); // empty: passes

    QTest::newRow("get value") << QByteArray("\x83\x05\x19\x20\x00\x01", 6) << QString();
    // The count in the text leaves out the request code: [5, 0x2000] is one argument sent. The
    // index in the other texts counts the code as element 0.
    QTest::newRow("get value short")
        << QByteArray("\x82\x05\x19\x20\x00", 5)
        << "Wrong number of arguments: 1 sent, 2 expected";
    QTest::newRow("get value long")
        << QByteArray("\x84\x05\x19\x20\x00\x01\x07", 7)
        << "Wrong number of arguments: 3 sent, 2 expected";
    // The literal is split because a hex escape takes every hex digit that follows; unsplit, the 8
    // of "8192" would become part of \x64.
    QTest::newRow("text index")
        << QByteArray("\x83\x05\x64" "8192" "\x01", 8)
        << "Data at index 1 has the node code: 4, expected to be: 2";
    QTest::newRow("set value takes any node") << QByteArray("\x84\x04\x01\x01\x61x", 6) << QString();
    // Two nulls are needed: the first is dropped in decoding, and the second arrives as the
    // argument at index 3. With one null the count would already be wrong.
    QTest::newRow("set value without node")
        << QByteArray("\x85\x04\x01\x01\xf6\xf6", 6)
        << "Data at index 3 has the node code: 0, expected to be: 8";
    QTest::newRow("row needs a list")
        << QByteArray("\x83\x07\x01\x02", 4)
        << "Data at index 2 has the node code: 2, expected to be: 6";
    QTest::newRow("write fragment needs bytes")
        << QByteArray("\x84\x10\x01\x00\x61x", 6)
        << "Data at index 3 has the node code: 4, expected to be: 5";
    // Handles, offsets and lengths are counts: a negative one is a wrong argument.
    QTest::newRow("close handle -1")
        << QByteArray::fromHex("820c20") << "Data at index 1 is negative: -1";
    // fromHex skips the blank. 0x24 stands for -1 - 4 = -5.
    QTest::newRow("read offset -5")
        << QByteArray::fromHex("840e0024 01") << "Data at index 2 is negative: -5";
    QTest::newRow("read length -1")
        << QByteArray::fromHex("840e000120") << "Data at index 3 is negative: -1";
    QTest::newRow("write handle -2")
        << QByteArray::fromHex("841021004161") << "Data at index 1 is negative: -2";
    // An integer outside 64 bits keeps its low 64 bits in the tree, which read as another number:
    // 2^64 - 1 as -1, -2^64 as handle 0.
    QTest::newRow("read handle 2^64 - 1")
        << QByteArray::fromHex("840e1bffffffffffffffff0001")
        << "Data at index 1 is out of range: 18446744073709551615";
    QTest::newRow("read handle 2^63")
        << QByteArray::fromHex("840e1b80000000000000000001") << "Data at index 1 is out of range: 9223372036854775808";
    // CBOR stores a negative number as -1 - n, so n = 2^64 - 1 gives -2^64.
    QTest::newRow("read handle -2^64")
        << QByteArray::fromHex("840e3bffffffffffffffff0005") << "Data at index 1 is out of range: -18446744073709551616";
    QTest::newRow("read offset -2^63 - 1")
        << QByteArray::fromHex("840e003b800000000000000005") << "Data at index 2 is out of range: -9223372036854775809";
    QTest::newRow("write handle -2^64")
        << QByteArray::fromHex("84103bffffffffffffffff00425858") << "Data at index 1 is out of range: -18446744073709551616";
    QTest::newRow("close handle -2^64")
        << QByteArray::fromHex("820c3bffffffffffffffff") << "Data at index 1 is out of range: -18446744073709551616";
    QTest::newRow("read value at index -2^64")
        << QByteArray::fromHex("83053bffffffffffffffff01") << "Data at index 1 is out of range: -18446744073709551616";
    // The largest signed 64-bit value passes; the row for 2^63 is one above it.
    QTest::newRow("read handle 2^63 - 1")
        << QByteArray::fromHex("840e1b7fffffffffffffff0001") << QString();
    // This still fits 64 bits, so it is reported as negative and not as out of range.
    QTest::newRow("read handle -2^63")
        << QByteArray::fromHex("840e3b7fffffffffffffff0001") << "Data at index 1 is negative: -9223372036854775808";
    QTest::newRow("close handle as text")
        << QByteArray::fromHex("820c6130") << "Data at index 1 has the node code: 4, expected to be: 2";
    QTest::newRow("read at 0")
        << QByteArray::fromHex("840e000001") << QString();
    QTest::newRow("reserved 18 short")
        << QByteArray("\x83\x12\x01\x02", 4)
        << "Wrong number of arguments: 2 sent, 4 expected";
    // The error replies of an open repeat the name: one that could make them longer than a
    // message is refused before anything is looked up (no path is that long).
    const QByteArray nameHead = QByteArray::fromHex("820a791000"); // [10, text of 4096 bytes]
    QTest::newRow("name of 4096 bytes") << nameHead + QByteArray(4096, 'a') << QString();
    QTest::newRow("name of 4097 bytes")
        << QByteArray::fromHex("820a791001") + QByteArray(4097, 'a')
        << "Data at index 1 is too long: 4097 bytes, at most 4096";
    // The whole message is 1 + 1 + 3 + 65530 = 65535 bytes and must still decode, so the refusal
    // has to come from the argument check.
    QTest::newRow("name of 65530 bytes")
        << QByteArray::fromHex("820a79fffa") + QByteArray(65530, 'a')
        << "Data at index 1 is too long: 65530 bytes, at most 4096";
}

// Rows here must decode and carry a known code, or the test stops before the argument check. A
// passing row must leave the error text empty; a failing one goes on to the encoded reply.
void TestMaintenanceProtocol::validation()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, error);
    const auto request = decodeRequest(reinterpret_cast<const uint8_t *>(message.constData()),
                                       size_t(message.size()));
    QVERIFY(request);
    int32_t code = 0;
    QVERIFY(requestCode(*request, &code));
    const std::vector<int> *kinds = argumentKinds(code);
    QVERIFY(kinds);
    std::string text;
    QCOMPARE(validateArguments(request.get(), *kinds, &text), error.isEmpty());
    QCOMPARE(QString::fromStdString(text), error);
    if (error.isEmpty())
        return;
    // The error reply as it goes out: [1, 2, [fixed text, validation text]].
    uint8_t *encoded = nullptr;
    const uint32_t length = wrapper::encodeCbor(makeParameterError(text), &encoded);
    // Copies the bytes, so the buffer that encodeCbor handed over can be freed before the
    // comparison.
    const QByteArray bytes(reinterpret_cast<const char *>(encoded), int(length));
    delete[] encoded;
    const QByteArray fixed(kWrongParametersText);
    const QByteArray detail = error.toUtf8();
    QByteArray expected("\x83\x01\x02\x82", 4);
    // 0x78 heads a text whose length follows in one byte, which suits 24 to 255 bytes. A new row
    // with a shorter or longer error text would need another head here.
    expected += char(0x78) + QByteArray(1, char(fixed.size())) + fixed;
    expected += char(0x78) + QByteArray(1, char(detail.size())) + detail;
    QCOMPARE(bytes.toHex(), expected.toHex());
}

void TestMaintenanceProtocol::repliesWithinOneMessage_data()
{
    // One less than the value, as a row holds sub-indices 1 up to the value minus one.
    QTest::addColumn<int>("copies"); // of the value in a row reply [9, 0x2071, [value, ...]]
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("bytes"); // its encoding, counted by hand: 1 + 1 + 3 + head + copies
    QTest::addColumn<bool>("fits");
    // Values of 256 to 65535 take 3 bytes each; a count of 256 to 65535 a 3-byte head.
    QTest::newRow("600 s") << 599 << 600 << 5 + 3 + 599 * 3 << true;
    // 8 + 21842 * 3 = 65534 bytes; one more copy makes 65537, which no longer fits.
    QTest::newRow("21843 s, the longest row") << 21842 << 21843 << 5 + 3 + 21842 * 3 << true;
    QTest::newRow("21844 s") << 21843 << 21844 << 5 + 3 + 21843 * 3 << false;
    // Values of 65536 on take 5 bytes.
    QTest::newRow("70000 s") << 65535 << 70000 << 5 + 3 + 65535 * 5 << false;
}

// What the server sends is one message: a reply longer than that is not sent as it is.
void TestMaintenanceProtocol::repliesWithinOneMessage()
{
    QFETCH(int, copies);
    QFETCH(int, value);
    QFETCH(int, bytes);
    QFETCH(bool, fits);
    auto row = std::make_shared<wrapper::List>();
    for (int i = 0; i < copies; ++i)
        row->add(intNode(value));
    const auto reply = makeRowReply(0x2071, row);
    QCOMPARE(fitsOneMessage(reply), fits);
    // Holds the table against the real limit, so a changed kMaxMessageSize shows up here even if
    // fitsOneMessage changes with it.
    QCOMPARE(bytes <= int(kMaxMessageSize), fits);
    if (!fits)
        return;
    uint8_t *encoded = nullptr;
    const uint32_t length = wrapper::encodeCbor(reply, &encoded);
    delete[] encoded;
    // Confirms the hand count with the real encoder, for the rows that fit.
    QCOMPARE(int(length), bytes);
}

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestMaintenanceProtocol)
#include "tst_maintenanceprotocol.moc"
