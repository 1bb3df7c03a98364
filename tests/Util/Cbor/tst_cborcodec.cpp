/*
 * Checks the CBOR codec in both directions with tables of bytes and trees. Decoded trees are
 * compared through wrapper::toString, so that one text states the order and nesting of a whole
 * tree; encoded bytes are compared as hex, which keeps a failure readable. Further tables cover
 * integers beyond 64 bits, deep nesting, false lengths, the size limit of the output and round
 * trips, the last of them over the fuzzer's seed files. The tests share no state and can run in
 * any order.
 */
#include "CborTestNodes.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <limits>

using namespace cbortest;

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name with
// _data appended, so the two names of a pair must change together.
class TestCborCodec : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void integersOutside64BitsAreMarked_data();
    void integersOutside64BitsAreMarked();
    void hostileInput_data();
    void hostileInput();
    void decodedTreeHasNoParentLinks();
    void encode_data();
    void encode();
    void bufferLimit_data();
    void bufferLimit();
    void reencode_data();
    void reencode();
    void seedCorpus_data();
    void seedCorpus();
};

// Blanks only set the items apart for the reader and are removed before the conversion.
static QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// "NULL" is the text of an empty pointer. At the top it stands for refused input as well as for an
// item the tree has no node for; inside a list or map it marks such an item in its place.
void TestCborCodec::decode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty input") << hex("") << "NULL";
    QTest::newRow("lone header byte") << hex("18") << "NULL";
    QTest::newRow("truncated text") << hex("62 61") << "NULL";
    QTest::newRow("top null") << hex("f6") << "NULL";
    QTest::newRow("top undefined") << hex("f7") << "NULL";
    QTest::newRow("top half float") << hex("f9 3c00") << "NULL";
    QTest::newRow("top simple value") << hex("f0") << "NULL";
    // The four elements are null, undefined, a half float and simple value 32. Each leaves an
    // empty element, so that the index of whatever follows does not shift.
    QTest::newRow("passed-over items keep their places") << hex("84 f6 f7 f93c00 f820") << "[NULL, NULL, NULL, NULL]";
    QTest::newRow("int, text, bytes") << hex("83 01 6161 4101") << "[1, \"a\", h'01']";
    // Booleans print as 1 and 0, so this text alone does not tell them from integers.
    QTest::newRow("booleans") << hex("82 f5 f4") << "[1, 0]";
    // The argument 2^64 - 1 has all 64 bits set, which reads as -1 in a signed integer.
    QTest::newRow("uint64 wraps") << hex("1b ffffffffffffffff") << "-1";
    QTest::newRow("most negative") << hex("3b 7fffffffffffffff") << "-9223372036854775808";
    // A negative integer with argument n means -1 - n; here that is -2^64, whose low 64 bits are
    // 0.
    QTest::newRow("negative wraps") << hex("3b ffffffffffffffff") << "0";
    QTest::newRow("float32 widened") << hex("fa 3fc00000") << "1.5";
    QTest::newRow("double") << hex("fb 400921f9f01b866e") << "3.14159";
    QTest::newRow("trailing bytes ignored") << hex("01 02 03") << "1";
    // 5f opens the string, 41 and 42 head chunks of one and two bytes, and ff closes it; the
    // chunks are joined into one node.
    QTest::newRow("chunked bytes") << hex("5f 4101 420203 ff") << "h'010203'";
    QTest::newRow("chunked text") << hex("7f 6161 6162 ff") << "\"ab\"";
    QTest::newRow("chunk of wrong type") << hex("5f 6161 ff") << "NULL";
    // The literal is split because "\xffA" would be read as one hex escape that takes in the A.
    QTest::newRow("text not validated") << hex("62 ff41") << "\"\xff" "A\"";

    QTest::newRow("map key order") << hex("a2 6162 01 6161 02") << "{a:2, b:1}";
    // Integer key 1 and text key "1" (61 31) are the same key in the tree, and the later entry
    // wins: here false, in the next row true.
    QTest::newRow("integer key then text key") << hex("a2 01 f5 6131 f4") << "{1:0}";
    QTest::newRow("text key then integer key") << hex("a2 6131 f4 01 f5") << "{1:1}";
    QTest::newRow("negative integer key") << hex("a1 20 01") << "{-1:1}";
    // A key that is no text or integer is dropped together with its value; the count in the header
    // still includes the pair, so the two entries after it are read.
    QTest::newRow("float key skipped") << hex("a3 fa3fc00000 01 6161 02 6162 03") << "{a:2, b:3}";
    QTest::newRow("list key skipped") << hex("a2 820102 01 6161 02") << "{a:2}";
    QTest::newRow("null key skipped") << hex("a2 f6 01 6161 02") << "{a:2}";
    // The dropped pair is c1 01 and the text "a". If that value were left unread, it would be
    // taken for the next key.
    QTest::newRow("tagged key skipped") << hex("a2 c101 6161 6162 01") << "{b:1}";
    QTest::newRow("null value kept") << hex("a1 6161 f6") << "{a:NULL}";
    QTest::newRow("indefinite map") << hex("bf 6161 01 6162 80 ff") << "{a:1, b:[]}";
    QTest::newRow("indefinite map, key without value") << hex("bf 6161 ff") << "NULL";

    // Tag 4 holds an exponent and a mantissa: 21 is -2 and 19 013a is 314, so the value is 314 /
    // 100 = 3.14. Exponents -1 to -3 scale like this; for 1 and -4 the rows expect the mantissa
    // unchanged.
    QTest::newRow("decimal 3.14") << hex("c4 82 21 19013a") << "3.14";
    QTest::newRow("decimal exponent 0") << hex("c4 82 00 05") << "5";
    QTest::newRow("decimal exponent 1 unscaled") << hex("c4 82 01 05") << "5";
    QTest::newRow("decimal exponent -4 unscaled") << hex("c4 82 23 197ab7") << "31415";
    QTest::newRow("decimal -3") << hex("c4 82 22 1905dc") << "1.5";
    // 38 18 is -1 - 24 = -25, and the exponent 20 is -1, which gives -2.5.
    QTest::newRow("decimal negative mantissa") << hex("c4 82 20 3818") << "-2.5";
    QTest::newRow("decimal 32-bit mantissa") << hex("c4 82 20 1a000186a0") << "10000";
    // The text form of a double has six significant digits, so 2^32 prints rounded.
    QTest::newRow("decimal 64-bit mantissa") << hex("c4 82 00 1b0000000100000000") << "4.29497e+09";
    QTest::newRow("decimal next element intact") << hex("82 c4 82 20 07 08") << "[0.7, 8]";
    // The third element, 06, is read and ignored; otherwise it would turn up as the second element
    // of the outer list in place of 8.
    QTest::newRow("decimal, three elements consumed") << hex("82 c4 83 21 05 06 08") << "[0.05, 8]";
    QTest::newRow("decimal over no array") << hex("82 c4 01 02") << "[NULL, 2]";
    QTest::newRow("decimal truncated") << hex("c4 82 21") << "NULL";
    QTest::newRow("other tag") << hex("c1 1a5f000000") << "NULL";
    QTest::newRow("other tags skipped with content") << hex("83 c1 01 c2 420102 03") << "[NULL, NULL, 3]";
    QTest::newRow("nested tags") << hex("82 c1 c2 820102 03") << "[NULL, 3]";
    QTest::newRow("tag without content") << hex("81 c1") << "NULL";

    QTest::newRow("indefinite array at top") << hex("9f 01 02 ff") << "NULL";
    // The inner 9f ff uses up the first break, so skipping must count the nesting to end at the
    // second one and go on with 02.
    QTest::newRow("indefinite array as element") << hex("83 9f 01 9f ff ff 02 03") << "[NULL, 2, 3]";
    QTest::newRow("indefinite array as value") << hex("a2 6161 9f ff 6162 01") << "{a:NULL, b:1}";
    QTest::newRow("break inside definite array") << hex("82 01 ff") << "NULL";
    QTest::newRow("stray break") << hex("ff") << "NULL";
    // A simple value below 32 in the two-byte form is malformed, so the whole document is refused,
    // unlike f8 20 above, which only leaves an empty element.
    QTest::newRow("illegal simple value") << hex("82 f810 01") << "NULL";
    QTest::newRow("reserved length") << hex("1c") << "NULL";
    // Input that ends early gives no partial tree: the elements 1 and 2 already read are lost too.
    QTest::newRow("array ends early") << hex("83 01 02") << "NULL";
    QTest::newRow("map ends early") << hex("a2 6161 01") << "NULL";
}

void TestCborCodec::decode()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    // The qualified name is needed, since plain decode would find the test slot of this class.
    QCOMPARE(QString::fromStdString(wrapper::toString(cbortest::decode(input))), expected);
}

// The tree keeps the low 64 bits of every integer; a reader learns from the mark that one did not
// fit, so that -2^64 is never taken for 0 nor 2^63 for -2^63.
void TestCborCodec::integersOutside64BitsAreMarked_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<bool>("outOfRange");

    QTest::newRow("0") << hex("00") << 0LL << false;
    QTest::newRow("2^63 - 1") << hex("1b 7fffffffffffffff") << std::numeric_limits<qlonglong>::max() << false;
    QTest::newRow("-2^63") << hex("3b 7fffffffffffffff") << std::numeric_limits<qlonglong>::min() << false;
    // The value equals that of the row before, which does fit; only the mark tells them apart.
    QTest::newRow("2^63") << hex("1b 8000000000000000") << std::numeric_limits<qlonglong>::min() << true;
    QTest::newRow("2^64 - 1") << hex("1b ffffffffffffffff") << -1LL << true;
    // The argument is 2^63, and -1 - 2^63 keeps the low 64 bits 7fffffffffffffff, the largest
    // positive value.
    QTest::newRow("-2^63 - 1") << hex("3b 8000000000000000") << std::numeric_limits<qlonglong>::max() << true;
    QTest::newRow("-2^64") << hex("3b ffffffffffffffff") << 0LL << true;
}

void TestCborCodec::integersOutside64BitsAreMarked()
{
    QFETCH(QByteArray, input);
    // Also as an element, where requests carry them.
    for (const QByteArray &bytes : {input, QByteArray("\x81", 1) + input}) {
        // The second pass puts 81, the head of a list of one, before the same integer.
        std::shared_ptr<wrapper::Obj> node = cbortest::decode(bytes);
        QVERIFY(node);
        // The assignment takes its share of the child before it lets go of the list, so the child
        // outlives its former owner.
        if (node->getCode() == wrapper::CBOR_NODE_LIST)
            node = static_cast<wrapper::List &>(*node).children.at(0);
        QCOMPARE(node->getCode(), wrapper::CBOR_NODE_INT);
        const auto &integer = static_cast<wrapper::TemplObj<wrapper::CBOR_NODE_INT, long> &>(*node);
        // The node holds a long; the cast gives the comparison the type of the table's column,
        // which is a different type even where both have 64 bits.
        QTEST(qlonglong(integer.value), "value");
        QTEST(integer.outOfRange, "outOfRange");
    }
}

// Input built to exhaust the stack or the memory of a careless decoder.
void TestCborCodec::hostileInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    // 63 lists around an empty one make 64 levels, the deepest nesting accepted; one more 81 in
    // front has the input refused.
    const QByteArray deepest = hex("81").repeated(63) + hex("80");
    QTest::newRow("64 nested arrays") << deepest
                                      << QString("[").repeated(64) + QString("]").repeated(64);
    QTest::newRow("65 nested arrays") << hex("81") + deepest << "NULL";
    QTest::newRow("64 nested maps") << hex("a1 6161").repeated(63) + hex("a0")
                                    << QString("{a:").repeated(63) + "{}" + QString("}").repeated(63);
    QTest::newRow("65 nested maps") << hex("a1 6161").repeated(64) + hex("a0") << "NULL";
    // One byte per level: recursion without a bound would go 200000 calls deep here.
    QTest::newRow("deep arrays") << hex("81").repeated(200000) + hex("01") << "NULL";
    QTest::newRow("deep indefinite arrays") << hex("9f").repeated(200000) << "NULL";
    // Every 9f has its break, so only the depth speaks against this input: the limit holds for
    // skipped content as well.
    QTest::newRow("deep indefinite arrays as element")
        << hex("82") + hex("9f").repeated(200000) + hex("ff").repeated(200000) + hex("01") << "NULL";
    QTest::newRow("deep content of a tag") << hex("c1") + hex("81").repeated(200000) + hex("01") << "NULL";
    QTest::newRow("deep map values") << hex("a1 6161").repeated(100000) + hex("01") << "NULL";
    QTest::newRow("deep map keys") << hex("a1").repeated(100000) + hex("01") << "NULL";
    // The count announces 4294967280 elements and two follow. Reserving memory by such a count,
    // before comparing it with the bytes left, would ask for gigabytes.
    QTest::newRow("array count beyond the input") << hex("9a fffffff0 01 02") << "NULL";
    QTest::newRow("64-bit array count") << hex("9b 7fffffffffffffff 01") << "NULL";
    QTest::newRow("map count beyond the input") << hex("ba 7ffffff0 01 02") << "NULL";
    QTest::newRow("string length beyond the input") << hex("5a fffffff0 00") << "NULL";
    QTest::newRow("64-bit string length") << hex("7b 7fffffffffffffff 00") << "NULL";
    QTest::newRow("chunk length beyond the input") << hex("5f 5a fffffff0 00 ff") << "NULL";
    // Tags in a row do not count as nesting: 100000 of them before an integer are passed over as
    // one item, while lists of that depth are refused.
    QTest::newRow("many tags") << hex("81") + hex("c1").repeated(100000) + hex("01") << "[NULL]";
    QTest::newRow("many tags, no content") << hex("81") + hex("c1").repeated(100000) << "NULL";
    QTest::newRow("truncated string in array") << hex("82 01 65 6162") << "NULL";
    QTest::newRow("truncated string key") << hex("a2 65 6162") << "NULL";
    QTest::newRow("unenterable array in map") << hex("a1 6161 9b") << "NULL";
}

void TestCborCodec::hostileInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(wrapper::toString(cbortest::decode(input))), expected);
}

// parent is a weak link that add sets. Decoded nodes are expected to come without it, so a part of
// a decoded tree is not yet tied to the container it was read into.
void TestCborCodec::decodedTreeHasNoParentLinks()
{
    const Node root = cbortest::decode(hex("a1 6161 82 01 a0"));
    QCOMPARE(QString::fromStdString(wrapper::toString(root)), QString("{a:[1, {}]}"));
    auto map = std::static_pointer_cast<wrapper::Map>(root);
    auto list = std::static_pointer_cast<wrapper::List>(map->entries.at("a"));
    QVERIFY(list->parent.expired());
    QVERIFY(list->children[0]->parent.expired());
    QVERIFY(!map->integerKeys);
    // Such a tree can be moved into another one.
    auto other = std::make_shared<wrapper::List>();
    // The decoded map still holds the list as well; the link names the container it was added to.
    other->add(list);
    QVERIFY(list->parent.lock() == Node(other));
}

// Integers must take the shortest form: 23 fits into the first byte (17), 24 needs a second one
// (18 18). Negative ones encode -1 - value, so the same step lies between -24 (37) and -25 (38
// 18).
void TestCborCodec::encode_data()
{
    QTest::addColumn<Node>("tree");
    QTest::addColumn<QByteArray>("expected"); // empty: encodeCbor returns 0

    QTest::newRow("double 1.5") << real(1.5) << hex("fb 3ff8000000000000");
    QTest::newRow("double 0") << real(0.0) << hex("fb 0000000000000000");
    QTest::newRow("empty list") << list({}) << hex("80");
    QTest::newRow("empty map") << map({}) << hex("a0");
    QTest::newRow("empty pointer") << Node() << hex("f6");
    QTest::newRow("true") << boolean(true) << hex("f5");
    QTest::newRow("false") << boolean(false) << hex("f4");
    QTest::newRow("0") << integer(0) << hex("00");
    QTest::newRow("23") << integer(23) << hex("17");
    QTest::newRow("24") << integer(24) << hex("1818");
    QTest::newRow("256") << integer(256) << hex("190100");
    QTest::newRow("65536") << integer(65536) << hex("1a00010000");
    QTest::newRow("2^32") << integer(4294967296L) << hex("1b0000000100000000");
    QTest::newRow("int64 max") << integer(std::numeric_limits<long>::max()) << hex("1b7fffffffffffffff");
    QTest::newRow("-1") << integer(-1) << hex("20");
    QTest::newRow("-24") << integer(-24) << hex("37");
    QTest::newRow("-25") << integer(-25) << hex("3818");
    QTest::newRow("-257") << integer(-257) << hex("390100");
    QTest::newRow("int64 min") << integer(std::numeric_limits<long>::min()) << hex("3b7fffffffffffffff");
    QTest::newRow("text") << text("a") << hex("6161");
    QTest::newRow("empty text") << text("") << hex("60");
    QTest::newRow("bytes") << bytes("0102") << hex("420102");
    QTest::newRow("list") << list({integer(1), text("a"), bytes("01")}) << hex("83 01 6161 4101");
    QTest::newRow("list with empty element") << list({Node(), integer(2)}) << hex("82 f6 02");
    // Entries come out sorted by key, whatever the order they were added in.
    QTest::newRow("map keys b, a") << map({{"b", integer(1)}, {"a", integer(2)}})
                                   << hex("a2 6161 02 6162 01");
    // The order is that of the key bytes, "a", "ab", "b"; it does not put shorter keys first,
    // which would place "b" before "ab".
    QTest::newRow("map key prefix first") << map({{"ab", integer(1)}, {"b", integer(2)}, {"a", integer(3)}})
                                          << hex("a3 6161 03 626162 01 6162 02");
    // Integer keys are sorted as text too: "10" precedes "9", so 0a is written before 09.
    QTest::newRow("integer keys in text order") << map({{"9", integer(2)}, {"10", integer(1)}}, true)
                                                << hex("a2 0a 01 09 02");
    // Leading blanks and a sign are accepted and reading stops at the first non-digit, so " -5"
    // gives 24 and "+7x" gives 07. Text without any digit makes the whole encoding fail.
    QTest::newRow("integer key with blanks and sign") << map({{" -5", boolean(true)}}, true) << hex("a1 24 f5");
    QTest::newRow("integer key ends at non-digit") << map({{"+7x", boolean(true)}}, true) << hex("a1 07 f5");
    QTest::newRow("integer key int64 min") << map({{"-9223372036854775808", Node()}}, true)
                                           << hex("a1 3b7fffffffffffffff f6");
    // 2^63 is one more than the largest key; it fails instead of wrapping.
    QTest::newRow("integer key out of range") << map({{"9223372036854775808", Node()}}, true) << QByteArray();
    QTest::newRow("integer key not a number") << map({{"x", Node()}}, true) << QByteArray();
    QTest::newRow("integer key empty") << map({{"", Node()}}, true) << QByteArray();
    QTest::newRow("integer key sign only") << map({{"-", Node()}}, true) << QByteArray();
    // The base type has no encoding of its own. One such node fails the whole tree, even after an
    // element that could be written.
    QTest::newRow("base node") << std::make_shared<wrapper::Obj>() << QByteArray();
    QTest::newRow("base node inside") << list({integer(1), std::make_shared<wrapper::Obj>()}) << QByteArray();
}

void TestCborCodec::encode()
{
    QFETCH(Node, tree);
    QFETCH(QByteArray, expected);
    bool handedOut = false;
    const QByteArray encoded = cbortest::encode(tree, &handedOut);
    QVERIFY(handedOut);
    // A null and an empty array both give an empty hex text, so QByteArray() in the table matches
    // a returned 0.
    QCOMPARE(encoded.toHex(), expected.toHex());
}

void TestCborCodec::bufferLimit_data()
{
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<int>("listLength"); // the byte string sits in a list of this many
    QTest::addColumn<int>("expected");
    // A byte string of this length has a head of three bytes, so 65532 + 3 = 65535 is the largest
    // output; the list head in the later rows costs one byte more.
    QTest::newRow("just fits") << 65532 << 0 << 65535;
    QTest::newRow("one byte too many") << 65533 << 0 << 0;
    QTest::newRow("far too big") << 200000 << 0 << 0;
    QTest::newRow("in a list, just fits") << 65531 << 1 << 65535;
    QTest::newRow("in a list, too big") << 65532 << 1 << 0;
    // 1 + 3 + 65532 is one byte too many. The two small integers after it must not turn the
    // failure back into a success.
    QTest::newRow("overflow before later elements") << 65532 << 3 << 0;
}

void TestCborCodec::bufferLimit()
{
    QFETCH(int, byteCount);
    QFETCH(int, listLength);
    QFETCH(int, expected);
    // The known fill value lets the check below recognise the last byte; in the rows that fit, the
    // string is the last item written.
    const std::vector<uint8_t> raw(size_t(byteCount), 0x5a);
    Node tree = std::make_shared<wrapper::Data>(raw.data(), uint32_t(raw.size()));
    if (listLength > 0) {
        auto l = std::make_shared<wrapper::List>();
        l->add(tree);
        for (int i = 1; i < listLength; ++i)
            l->add(integer(i));
        tree = l;
    }
    uint8_t *buffer = nullptr;
    const uint32_t length = wrapper::encodeCbor(tree, &buffer);
    QVERIFY(buffer != nullptr); // handed out also on failure
    // Read before the buffer is freed; the comparisons wait until after that, because a failing
    // one leaves the function at once.
    const bool intact = length == 0 || (buffer[length - 1] == 0x5a);
    delete[] buffer;
    QCOMPARE(int(length), expected);
    QVERIFY(intact);

    // The overload that takes the pointer by reference must give the same length and hand out a
    // buffer on failure too.
    uint8_t *byReference = nullptr;
    QCOMPARE(int(wrapper::encodeCbor(tree, byReference)), expected);
    QVERIFY(byReference != nullptr);
    delete[] byReference;
}

void TestCborCodec::reencode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("same array again") << hex("83 01 6161 4101") << hex("83 01 6161 4101");
    QTest::newRow("passed-over items as null") << hex("83 f6 f7 f93c00") << hex("83 f6 f6 f6");
    // Long forms shrink: the nine-byte 1 becomes 01, and 39 00ff, which is -256, becomes 38 ff.
    QTest::newRow("shortest integers") << hex("82 1b0000000000000001 3900ff") << hex("82 01 38ff");
    QTest::newRow("float32 as double") << hex("fa 3fc00000") << hex("fb 3ff8000000000000");
    QTest::newRow("indefinite map as definite") << hex("bf 6161 01 ff") << hex("a1 6161 01");
    QTest::newRow("chunked text joined") << hex("7f 6161 6162 ff") << hex("62 6162");
    // The two keys have merged into one entry, and it is written with a text key.
    QTest::newRow("integer keys as text") << hex("a2 01 f5 6131 f4") << hex("a1 6131 f4");
    // 15 / 10 is kept as the double 1.5; the tag and the pair of exponent and mantissa do not come
    // back.
    QTest::newRow("decimal fraction as double") << hex("c4 82 20 0f") << hex("fb 3ff8000000000000");
    QTest::newRow("indefinite array as null") << hex("82 9f ff 01") << hex("82 f6 01");
}

void TestCborCodec::reencode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const Node tree = cbortest::decode(input);
    QCOMPARE(cbortest::encode(tree).toHex(), expected.toHex());
}

// The fuzzer's seed documents: valid documents of the kinds the instrument reads.
void TestCborCodec::seedCorpus_data()
{
    QTest::addColumn<QString>("path");
    // The macro has to be a string literal, since it is joined with the rest of the path at
    // compile time.
    const QDir dir(QStringLiteral(QOVII_SOURCE_DIR "/fuzz/corpus"));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    // A missing folder gives an empty list, which would otherwise leave the test without a single
    // document.
    QVERIFY(names.size() >= 3);
    for (const QString &name : names)
        QTest::newRow(name.toUtf8().constData()) << dir.filePath(name);
}

void TestCborCodec::seedCorpus()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    const Node tree = cbortest::decode(input);
    QVERIFY(tree);
    // This first encoding may differ from the file, for instance where a float32 is widened, so
    // the comparisons start from it and not from the input.
    const QByteArray encoded = cbortest::encode(tree);
    QVERIFY(!encoded.isEmpty());
    // The encoder's output is the decoder's fixed point.
    QCOMPARE(cbortest::encode(cbortest::decode(encoded)).toHex(), encoded.toHex());
    QCOMPARE(wrapper::toString(cbortest::decode(encoded)), wrapper::toString(tree));
}

// The tests need no event loop, so no application object is created. The moc file is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestCborCodec)
#include "tst_cborcodec.moc"
