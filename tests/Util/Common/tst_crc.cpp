/*
 * Compares the CRC-32 and CRC-16 functions with known values and with slow references that work
 * one bit at a time. The CRC-32 keeps its own convention: the register starts at 0, crc32 returns
 * the complement, and crc32Continue goes on from the previous result as it stands and does not
 * complement again. A previous value of 0 means a fresh start. Blocks chained this way give
 * another value than one pass over the whole, whereas CRC-16, which starts at 0 and has no
 * complement, chains exactly.
 */
#include "Util/Common/Crc.h"

#include <QtTest>

#include <random>

// Bit-by-bit references, independent of the tables.
static uint32_t bitwiseCrc32Register(uint32_t r, const QByteArray &data)
{
    // Reflected form: the lowest bit goes first and the register shifts right. The register comes
    // in and goes out raw, so the caller chooses the start value and the complement.
    for (char c : data) {
        // Without the cast a byte of 0x80 or more would be sign-extended where char is signed and
        // would flip the upper 24 bits too.
        r ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1u) ? ((r >> 1) ^ 0xEDB88320u) : (r >> 1);
    }
    return r;
}

static uint16_t bitwiseCrc16(const QByteArray &data)
{
    // Unreflected form: the byte enters at the top and the register shifts left. The casts cut the
    // promoted int back to 16 bits.
    uint16_t r = 0;
    for (char c : data) {
        r ^= static_cast<uint16_t>(static_cast<uint8_t>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            r = static_cast<uint16_t>((r & 0x8000u) ? ((r << 1) ^ 0x1021u) : (r << 1));
    }
    return r;
}

class TestCrc : public QObject
{
    Q_OBJECT
private slots:
    void crc32Known_data();
    void crc32Known();
    void crc16Known_data();
    void crc16Known();
    void crc32Continue_data();
    void crc32Continue();
    void runningChecksumOfBlocks();
    void crc16ChainsLikeWhole();
    void tablesMatchBitwiseReference();
};

void TestCrc::crc32Known_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("expected");
    // No input leaves the register at 0, whose complement is all ones. A zero byte does not move a
    // register of 0 either, so leading zero bytes do not change the result.
    QTest::newRow("empty") << QByteArray() << 0xFFFFFFFFu;
    QTest::newRow("abc") << QByteArray("abc") << 0x359A672Fu;
    QTest::newRow("abcdef") << QByteArray("abcdef") << 0x05B367B3u;
    // Differs from the standard CRC-32 of "abc" (0x352441C2): the register starts at 0.
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << 0xFFFFFFFFu;
}

void TestCrc::crc32Known()
{
    QFETCH(QByteArray, data);
    QFETCH(uint, expected);
    QCOMPARE(util::crc32(data.constData(), size_t(data.size())), uint32_t(expected));
    // A change to the standard start value would turn the abc row into this number.
    QVERIFY(util::crc32(data.constData(), size_t(data.size())) != 0x352441C2u);
}

void TestCrc::crc16Known_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("expected");
    QTest::newRow("empty") << QByteArray() << 0u;
    // The usual check value for polynomial 0x1021 with start value 0 and no final complement.
    QTest::newRow("digits") << QByteArray("123456789") << 0x31C3u;
    QTest::newRow("A") << QByteArray("A") << 0x58E5u;
}

void TestCrc::crc16Known()
{
    QFETCH(QByteArray, data);
    QFETCH(uint, expected);
    QCOMPARE(util::crc16(data.constData(), size_t(data.size())), uint16_t(expected));
    QCOMPARE(util::crc16Continue(0, data.constData(), size_t(data.size())), uint16_t(expected));
}

void TestCrc::crc32Continue_data()
{
    QTest::addColumn<uint>("previous");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("expected");
    QTest::newRow("chain abc+def") << 0x359A672Fu << QByteArray("def") << 0xFAF2BEA1u;
    QTest::newRow("previous 0 starts afresh") << 0u << QByteArray("abc") << 0x359A672Fu;
    // An empty first block gives all ones and not 0, so the block after it is continued and not
    // started afresh.
    QTest::newRow("previous 0, no data") << 0u << QByteArray() << 0xFFFFFFFFu;
    QTest::newRow("no data keeps previous") << 0x12345678u << QByteArray() << 0x12345678u;
}

void TestCrc::crc32Continue()
{
    QFETCH(uint, previous);
    QFETCH(QByteArray, data);
    QFETCH(uint, expected);
    QCOMPARE(util::crc32Continue(previous, data.constData(), size_t(data.size())),
             uint32_t(expected));
}

// The running value of a measurement file: only the first block is complemented, and a running
// value of 0 restarts with crc32 of the next block.
void TestCrc::runningChecksumOfBlocks()
{
    const QByteArray blocks[] = {"abc", "def", "ghij", QByteArray(300, '\x5A')};
    uint32_t running = 0;
    uint32_t reg = 0;
    bool first = true;
    for (const QByteArray &b : blocks) {
        running = util::crc32Continue(running, b.constData(), size_t(b.size()));
        // The reference follows the rule by hand: complement after the first block, raw register
        // from then on.
        reg = first ? ~bitwiseCrc32Register(0, b) : bitwiseCrc32Register(reg, b);
        first = false;
        QCOMPARE(running, reg);
    }
    const QByteArray all = QByteArray("abcdefghij") + QByteArray(300, '\x5A');
    // The split into blocks is part of the value, so whoever checks it needs the same block
    // borders.
    QVERIFY(running != util::crc32(all.constData(), size_t(all.size())));

    // A block that brings the register to 0: four bytes equal to the register's little-endian
    // image give r = 0 after the continuation (the table entry of 0 is 0).
    const uint32_t start = util::crc32("abc", 3);
    QByteArray zeroing(4, '\0');
    uint32_t r = start;
    for (int i = 0; i < 4; ++i) {
        // The byte equals the low byte of the register, so their XOR picks table entry 0 and the
        // register only shifts. After four such bytes nothing is left of it.
        zeroing[i] = char(r & 0xFF);
        r = r >> 8;
    }
    QCOMPARE(util::crc32Continue(start, zeroing.constData(), 4), 0u);
    // A running value that became 0 through its data cannot be told from a fresh start: the next
    // block is complemented again.
    QCOMPARE(util::crc32Continue(0, "def", 3), util::crc32("def", 3));
}

void TestCrc::crc16ChainsLikeWhole()
{
    const QByteArray data("The quick brown fox jumps over the lazy dog");
    const uint16_t whole = util::crc16(data.constData(), size_t(data.size()));
    // Both borders count: split 0 continues from 0 with all the data, the last split continues
    // with none.
    for (int split = 0; split <= data.size(); ++split) {
        const uint16_t a = util::crc16(data.constData(), size_t(split));
        const uint16_t ab =
            util::crc16Continue(a, data.constData() + split, size_t(data.size() - split));
        QCOMPARE(ab, whole);
    }
}

void TestCrc::tablesMatchBitwiseReference()
{
    // The fixed seed makes a failure repeatable. The lengths lie around 8 and 16, and 4097 is 256
    // steps of sixteen bytes plus one byte for the tail.
    std::mt19937 gen(12345);
    for (int len : {1, 2, 7, 8, 9, 15, 16, 17, 31, 64, 1000, 4097}) {
        QByteArray data(len, '\0');
        for (char &c : data)
            c = char(gen() & 0xFF);
        QCOMPARE(util::crc32(data.constData(), size_t(len)), ~bitwiseCrc32Register(0, data));
        // Continued from a running value, at an odd address (sixteen bytes are taken per step).
        const QByteArray tail = data.mid(1);
        QCOMPARE(util::crc32Continue(0xA5A5A5A5u, data.constData() + 1, size_t(tail.size())),
                 bitwiseCrc32Register(0xA5A5A5A5u, tail));
        QCOMPARE(util::crc16(data.constData(), size_t(len)), bitwiseCrc16(data));
    }
}

QTEST_APPLESS_MAIN(TestCrc)
#include "tst_crc.moc"
