/*
 * Tests a settings object backed by a 512-byte file that starts with eleven 16-bit little-endian
 * words, followed by reserved bytes. Constructing the object reads the file and creates, completes
 * or repairs it, and a setter that changes a value writes the whole block again. The tests prepare
 * a file, construct the object, then compare its getters with the bytes on disk. The device root
 * is declared before the settings object, so it is in place for the constructor and destroyed
 * after it.
 */
#include "TestDeviceRoot.h"
#include "device/CM33PersistentSettings.h"

#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

namespace {
const QString kFile = QStringLiteral("/cm33_fw/cm33_persistent_data.bin");

// Builds file content in three layers: the fill byte, the default words, then the given words on
// top. The given words are not checked against size, so an index must fit the block.
QByteArray block(std::initializer_list<std::pair<int, quint16>> words, int size = 512, char fill = 0)
{
    QByteArray b(size, fill);
    // The condition stops before a word whose high byte would lie outside; a size of 5 gets words
    // 0 and 1 only.
    for (int i = 0; i < CM33PersistentSettings::kWordCount && 2 * i + 1 < size; ++i) {
        b[2 * i] = char(CM33PersistentSettings::defaultWord(i) & 0xFF);
        b[2 * i + 1] = char(CM33PersistentSettings::defaultWord(i) >> 8);
    }
    for (auto [w, v] : words) {
        b[2 * w] = char(v & 0xFF);
        b[2 * w + 1] = char(v >> 8);
    }
    return b;
}

quint16 fileWord(const QByteArray &b, int w)
{
    // Each byte passes through quint8 because char may be signed. In 950, stored as b6 03, the b6
    // would otherwise be sign-extended and overwrite the high byte with ones.
    return quint16(quint8(b[2 * w]) | (quint8(b[2 * w + 1]) << 8));
}

ino_t inode(const QString &path)
{
    struct stat st {};
    // 0 stands for a file that cannot be examined.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Lets the tests loop over the numbered getters. An index above 10 also ends at word 10, so loops
// must stop there.
quint16 get(const CM33PersistentSettings &s, int w)
{
    switch (w) {
    case 0: return s.persistentWord0();
    case 1: return s.persistentWord1();
    case 2: return s.persistentWord2();
    case 3: return s.persistentWord3();
    case 4: return s.persistentWord4();
    case 5: return s.persistentWord5();
    case 6: return s.persistentWord6();
    case 7: return s.persistentWord7();
    case 8: return s.persistentWord8();
    case 9: return s.persistentWord9();
    default: return s.persistentWord10();
    }
}
} // namespace

class TestCm33PersistentSettings : public QObject
{
    Q_OBJECT
private slots:
    void freshRootGetsDefaults();
    void syncWordsRepaired_data();
    void syncWordsRepaired();
    void shortFileKeepsDefaultsBehindItsEnd();
    void setterRewritesWholeBlockByRename();
    void equalValueTouchesNothing();
    void concurrentSetters();
    void unwritableFolderKeepsValuesInMemory();
};

void TestCm33PersistentSettings::freshRootGetsDefaults()
{
    TestDeviceRoot root;
    CM33PersistentSettings s;
    // No setter has been called, so the file comes from the constructor alone.
    const QByteArray file = root.readFile(kFile);
    QCOMPARE(file.size(), 512);
    const quint16 expected[] = {512, 1024, 2560, 8200, 5600, 7380, 5400, 1, 100, 950, 950};
    for (int w = 0; w < 11; ++w) {
        QCOMPARE(fileWord(file, w), expected[w]);
        QCOMPARE(get(s, w), expected[w]);
    }
    // A leftover temporary file would mean that the write stopped before its rename.
    QVERIFY(!QFileInfo::exists(root.path(kFile + ".tmp")));
}

void TestCm33PersistentSettings::syncWordsRepaired_data()
{
    QTest::addColumn<quint16>("w9");
    QTest::addColumn<quint16>("w10");
    QTest::addColumn<quint16>("e9");
    QTest::addColumn<quint16>("e10");
    QTest::addColumn<bool>("rewritten");
    // Words 9 and 10 accept 1 to 65534; 0 and 65535 are each replaced by 950, independently of the
    // other word. The last column tells whether the file must have been replaced, which is not the
    // case when both words are valid.
    QTest::newRow("w9 zero") << quint16(0) << quint16(700) << quint16(950) << quint16(700) << true;
    QTest::newRow("limits kept") << quint16(1) << quint16(65534) << quint16(1) << quint16(65534) << false;
    QTest::newRow("both 65535") << quint16(65535) << quint16(65535) << quint16(950) << quint16(950) << true;
    QTest::newRow("w10 zero") << quint16(33) << quint16(0) << quint16(33) << quint16(950) << true;
}

void TestCm33PersistentSettings::syncWordsRepaired()
{
    QFETCH(quint16, w9);
    QFETCH(quint16, w10);
    QFETCH(quint16, e9);
    QFETCH(quint16, e10);
    QFETCH(bool, rewritten);
    TestDeviceRoot root;
    // Words 0 and 8 differ from their defaults, so a repair that reset the whole block would be
    // noticed.
    QByteArray original = block({{0, 7}, {8, 25}, {9, w9}, {10, w10}});
    original[300] = char(0xAB); // reserved bytes survive a repair
    QVERIFY(root.writeFile(kFile, original));
    const ino_t before = inode(root.path(kFile));

    CM33PersistentSettings s;
    QCOMPARE(s.persistentWord9(), e9);
    QCOMPARE(s.persistentWord10(), e10);
    QCOMPARE(s.persistentWord0(), quint16(7));
    QCOMPARE(s.persistentWord8(), quint16(25));

    const QByteArray file = root.readFile(kFile);
    QCOMPARE(file.size(), 512);
    QCOMPARE(fileWord(file, 9), e9);
    QCOMPARE(fileWord(file, 10), e10);
    QCOMPARE(quint8(file[300]), quint8(0xAB));
    // During a replacement the old and the new file exist side by side, so their inode numbers
    // differ; an unchanged number means the file was left in place.
    QCOMPARE(inode(root.path(kFile)) != before, rewritten);
}

void TestCm33PersistentSettings::shortFileKeepsDefaultsBehindItsEnd()
{
    TestDeviceRoot root;
    // Words 0 and 1 present, word 2 cut in half, nothing after.
    QByteArray shortFile;
    // Five bytes give 0x1234, 0x5678 and a lone 01. That half word must be dropped: merged with
    // the default 2560 (0x0A00) it would turn word 2 into 2561.
    shortFile.append(char(0x34)).append(char(0x12)).append(char(0x78)).append(char(0x56)).append(char(0x01));
    QVERIFY(root.writeFile(kFile, shortFile));
    CM33PersistentSettings s;
    QCOMPARE(s.persistentWord0(), quint16(0x1234));
    QCOMPARE(s.persistentWord1(), quint16(0x5678));
    for (int w = 2; w < 11; ++w)
        QCOMPARE(get(s, w), CM33PersistentSettings::defaultWord(w));
    // The constructor has also extended the file to full length, with the defaults in the missing
    // words.
    const QByteArray file = root.readFile(kFile);
    QCOMPARE(file.size(), 512);
    QCOMPARE(fileWord(file, 3), quint16(8200));
    QCOMPARE(fileWord(file, 10), quint16(950));
}

void TestCm33PersistentSettings::setterRewritesWholeBlockByRename()
{
    TestDeviceRoot root;
    QByteArray original = block({});
    // Byte 22 is the first one behind the eleven words. The varying pattern reveals reserved bytes
    // that were cleared or moved by a write.
    for (int i = 22; i < 512; ++i)
        original[i] = char(i * 7);
    QVERIFY(root.writeFile(kFile, original));
    CM33PersistentSettings s;
    // A handle on the old file keeps seeing the old bytes only if the file was replaced, not
    // rewritten in place (inode numbers may be reused, so they prove nothing).
    QFile old(root.path(kFile));
    QVERIFY(old.open(QIODevice::ReadOnly));
    s.setPersistentWord8(quint16(50));
    // Word 7 already holds 1, so this call sits between two real changes without altering
    // anything.
    s.setPersistentWord7(quint16(1));
    s.setPersistentWord3(quint16(8400));
    QCOMPARE(s.persistentWord8(), quint16(50));
    const QByteArray file = root.readFile(kFile);
    QCOMPARE(file.size(), 512);
    QCOMPARE(fileWord(file, 8), quint16(50));
    QCOMPARE(fileWord(file, 3), quint16(8400));
    QCOMPARE(file.mid(22), original.mid(22));
    // Replaced by rename, not rewritten in place.
    QCOMPARE(old.readAll(), original);
    QVERIFY(!QFileInfo::exists(root.path(kFile + ".tmp")));
}

void TestCm33PersistentSettings::equalValueTouchesNothing()
{
    TestDeviceRoot root;
    CM33PersistentSettings s;
    const ino_t before = inode(root.path(kFile));
    const QDateTime mtime = QFileInfo(root.path(kFile)).lastModified();
    // Both values equal the defaults now in force, so the setters must return without writing;
    // inode and modification time would otherwise change.
    s.setPersistentWord8(quint16(100));
    s.setPersistentWord9(quint16(950));
    QCOMPARE(inode(root.path(kFile)), before);
    QCOMPARE(QFileInfo(root.path(kFile)).lastModified(), mtime);
}

void TestCm33PersistentSettings::concurrentSetters()
{
    // 600 durable writes: their order is tested, not a disk.
    TestDeviceRoot root(TestDeviceRoot::Medium::Memory);
    CM33PersistentSettings s;
    constexpr int kRounds = 200;
    // Each thread writes a word of its own, so the final values do not depend on scheduling.
    // Successive values differ, so no call is skipped as equal and all 600 reach the file. The
    // read of word 9 adds a getter running alongside the writers.
    auto worker = [&s](int w) {
        return QThread::create([&s, w] {
            for (int i = 1; i <= kRounds; ++i) {
                if (w == 0)
                    s.setPersistentWord0(quint16(i));
                else if (w == 1)
                    s.setPersistentWord5(quint16(1000 + i));
                else
                    s.setPersistentWord10(quint16(2000 + i));
                (void)s.persistentWord9();
            }
        });
    };
    QThread *a = worker(0), *b = worker(1), *c = worker(2);
    a->start(); b->start(); c->start();
    // Joined before any check: a check that returned would leave them running.
    a->wait();
    b->wait();
    c->wait();
    delete a; delete b; delete c;
    QCOMPARE(s.persistentWord0(), quint16(kRounds));
    QCOMPARE(s.persistentWord5(), quint16(1000 + kRounds));
    QCOMPARE(s.persistentWord10(), quint16(2000 + kRounds));
    const QByteArray file = root.readFile(kFile);
    QCOMPARE(file.size(), 512);
    // The last block written must hold the final value of all three words. If a thread could write
    // an older copy of the block after a newer one, memory would be right and the file would lag
    // behind.
    QCOMPARE(fileWord(file, 0), quint16(kRounds));
    QCOMPARE(fileWord(file, 5), quint16(1000 + kRounds));
    QCOMPARE(fileWord(file, 10), quint16(2000 + kRounds));
}

void TestCm33PersistentSettings::unwritableFolderKeepsValuesInMemory()
{
    TestDeviceRoot root;
    // A plain file where the folder should be: nothing can be written below it.
    QVERIFY(root.writeFile("/cm33_fw", "x"));
    CM33PersistentSettings s;
    // Failing to create the file must not stop construction; the defaults are still served.
    QCOMPARE(s.persistentWord9(), quint16(950));
    s.setPersistentWord8(quint16(42));
    // A failed write does not undo the change in memory, so a getter can differ from what a later
    // start would load.
    QCOMPARE(s.persistentWord8(), quint16(42));
    QCOMPARE(root.readFile("/cm33_fw"), QByteArray("x"));
}

QTEST_GUILESS_MAIN(TestCm33PersistentSettings)
#include "tst_cm33persistentsettings.moc"
