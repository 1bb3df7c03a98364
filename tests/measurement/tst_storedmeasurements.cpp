#include "PipeWriter.h"
#include "FolderChanges.h"
#include "RecorderFixtures.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "measurement/CborNodes.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementDataModel.h"
#include "measurement/MeasurementFileManager.h"
#include "measurement/MeasurementNames.h"
#include "measurement/MeasurementSaveRecovery.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/MediaData.h"
#include "storage/MediaDataFileManager.h"
#include "storage/FileCopyer.h"
#include "storage/UsbFileManager.h"
#include "storage/StoredFileList.h"

#include <QCborMap>
#include <QCborValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using managers::Measurement;
using managers::MeasurementDataModel;
using managers::FileCopyer;
using managers::MeasurementFileManager;
using util::FileCalls::Call;
using namespace recorderfixtures;

Q_DECLARE_METATYPE(util::FileCalls::Call)

namespace {
const QString kUsbDir = QStringLiteral("/media/usb0p0/Measurements");

QByteArray cbor(const std::shared_ptr<wrapper::Obj> &node)
{
    uint8_t *buffer = nullptr;
    const uint32_t n = wrapper::encodeCbor(node, &buffer);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), int(n));
    delete[] buffer;
    return bytes;
}

std::shared_ptr<wrapper::Obj> list(std::vector<std::shared_ptr<wrapper::Obj>> children)
{
    return std::make_shared<wrapper::List>(std::move(children));
}

std::shared_ptr<wrapper::Obj> header(std::shared_ptr<wrapper::Obj> method)
{
    auto map = std::make_shared<wrapper::Map>();
    map->entries["comment"] = cbornodes::textNode("c");
    if (method)
        map->entries["methodType"] = method;
    return list({cbornodes::intNode(2), map});
}

// Index pairs over the blocks written one after the other, unless given.
struct Family
{
    QList<QByteArray> blocks;
    std::vector<MeasurementIndexFile::Entry> pairs;
};

Family blocks(QList<QByteArray> b)
{
    Family f{b, {}};
    int32_t offset = 0;
    for (const QByteArray &block : b) {
        f.pairs.push_back({offset, int32_t(block.size())});
        offset += block.size();
    }
    return f;
}
} // namespace

Q_DECLARE_METATYPE(Family)

namespace {
// The files of a folder with their contents.
QMap<QString, QByteArray> folderContent(const QString &folder)
{
    QMap<QString, QByteArray> content;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(folder + "/" + name);
        content[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
    }
    return content;
}

// The files of the three stored folders below a storage root ("Media/Bild.png" ...).
using Tree = QMap<QString, QByteArray>;
const QStringList kStoredFolders{"Measurements", "Templates", "Media"};

Tree treeContent(const QString &root)
{
    Tree tree;
    for (const QString &folder : kStoredFolders) {
        const auto content = folderContent(root + "/" + folder);
        for (auto it = content.cbegin(); it != content.cend(); ++it)
            tree[folder + "/" + it.key()] = it.value();
    }
    return tree;
}

bool writeHostFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

bool restoreTree(const QString &root, const Tree &tree)
{
    for (const QString &folder : kStoredFolders)
        if (!QDir(root + "/" + folder).removeRecursively())
            return false;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (!writeHostFile(root + "/" + it.key(), it.value()))
            return false;
    return true;
}

// The pieces of a family (by extension) into a folder under a name.
bool putFamily(const QString &folder, const QString &name, const FamilyBytes &bytes,
               const QStringList &extensions = Measurement::familySuffixes())
{
    for (const QString &ext : extensions)
        if (!writeHostFile(folder + "/" + name + "." + ext, bytes.value(ext)))
            return false;
    return true;
}

// The names listed from a folder, in the lists' order.
QStringList listedNames(const QString &folder)
{
    QStringList files = QDir(folder).entryList({"*.dwco"}, QDir::Files);
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QStringList names;
    for (const QString &file : files)
        names << file.chopped(5);
    return names;
}

// The stick as the twin mounts it: "/media/usb0p0" a link to a folder, here on another file
// system where one is at hand, so that the move copies as it does on the instrument.
struct StickFolder
{
    QTemporaryDir dir;
    bool ok = false;
    explicit StickFolder(const TestDeviceRoot &root)
        : dir(QFileInfo("/dev/shm").isWritable() && TestDeviceRoot::fileSystemUnderTest().isEmpty()
                      ? QStringLiteral("/dev/shm/qovii-stick-XXXXXX")
                      : root.path("/stick-XXXXXX"))
    {
        ok = dir.isValid() && QDir().mkpath(root.path("/media"))
             && QFile::link(dir.path(), root.path("/media/usb0p0"));
    }
};

// What a user's next start and plug do: the repairs of both storages (as the start and the
// mount make them), then the move.
FileCopyer::Outcome restartAndPlug(const QString &internal, const QString &stick)
{
    // Made anew, on this test's device root.
    managers::InternalStorageFileManger internalStorage;
    managers::UsbFileManager stickStorage;
    internalStorage.repairInterruptedSaves();
    stickStorage.repairInterruptedSaves();
    return FileCopyer::moveStorage(internal, stick);
}
} // namespace

// Stored measurement entries, their lists and the list model, on files the writer made and on
// damaged ones as a stick may bring them.

namespace {

// The name a save would choose now (the claim goes at once).
QString freeSaveName(const QString &folder, const QString &name)
{
    QString chosen;
    MeasurementNames::claimFreeName(folder, name, &chosen);
    return chosen;
}

} // namespace

class TestStoredMeasurements : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDeviceRoot> m_root;

    QString dir(const QString &device = kDir) const { return m_root->path(device); }

    // The four files of a family; the preview files as given.
    void writeFamily(const QString &name, const Family &family, const QString &device = kDir)
    {
        const QString base = dir(device) + "/" + name + ".dwco";
        QVERIFY(m_root->writeFile(device + "/" + name + ".dwco", "data"));
        QVERIFY(MeasurementIndexFile::write(base + ".index", "id", {{0, 4}}));
        QByteArray preview;
        for (const QByteArray &b : family.blocks)
            preview += b;
        QVERIFY(m_root->writeFile(device + "/" + name + ".dwco.preview", preview));
        QVERIFY(m_root->writeFile(device + "/" + name + ".dwco.preview.index",
                                  MeasurementIndexFile::encode("id", family.pairs)));
    }
    void writeComplete(const QString &name, const QString &device = kDir)
    {
        writeFamily(name, blocks({cbor(header(cbornodes::intNode(1)))}), device);
    }
    QStringList files(const QString &device = kDir) const
    {
        return QDir(dir(device)).entryList(QDir::Files, QDir::Name);
    }

    // A fresh root whose storage folder (0 internal, 1 the stick) holds a recording name (recorded
    // with the counts) and a stranger's file beside it; the folder, empty when that failed.
    QString folderWithRecordingBeside(int storage, const QString &name, const std::vector<int16_t> &counts,
                                      const QString &file, const QByteArray &bytes, FamilyBytes *recording = nullptr)
    {
        m_root.reset();
        m_root = settingsRoot();
        const QString folder = m_root ? dir(storage == 0 ? kDir : kUsbDir) : QString();
        const FamilyBytes family = m_root && QDir().mkpath(folder) ? recordAndTake(*m_root, name, counts) : FamilyBytes();
        if (family.isEmpty() || !putFamily(folder, name, family)
            || !writeHostFile(folder + '/' + file, bytes))
            return QString();
        if (recording)
            *recording = family;
        return folder;
    }

    // The list of a storage (0 internal, 1 the stick) never shows a damaged family: every entry
    // it lists is whole. False, with the failure reported, otherwise: QVERIFY it.
    [[nodiscard]] bool verifyListedFamiliesWhole(const QStringList &expected, int storage = 0)
    {
        MeasurementFileManager list(storage);
        list.populateMeasurements();
        QStringList names;
        for (Measurement *entry : list.measurements()) {
            names << entry->getMeasurementName();
            const QString base = list.folder() + "/" + entry->getMeasurementName() + ".dwco";
            if (!QTest::qVerify(MeasurementSaveRecovery::isWholeFamily(base, base + ".preview", base + ".index",
                                                                      base + ".preview.index"),
                                "isWholeFamily", qPrintable(entry->getMeasurementName()), __FILE__, __LINE__)
                || !QTest::qCompare(entry->getMeasurementMethodQString(), QStringLiteral("Start/Stop"),
                                    "method", "\"Start/Stop\"", __FILE__, __LINE__))
                return false;
        }
        return QTest::qCompare(names, expected, "names", "expected", __FILE__, __LINE__);
    }

private slots:
    void init()
    {
        m_root.reset(new TestDeviceRoot);
        QDir().mkpath(dir());
        QDir().mkpath(dir(kUsbDir));
    }
    void cleanup() { m_root.reset(); }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 KB ";
        QTest::newRow("999 999") << qint64(999999) << "999 KB ";
        QTest::newRow("1 000 000") << qint64(1000000) << "1 MB ";
        QTest::newRow("999 999 999") << qint64(999999999) << "999 MB ";
        QTest::newRow("1 000 000 000") << qint64(1000000000) << "1.0 GB ";
        QTest::newRow("1 999 999 999") << qint64(1999999999) << "1.9 GB ";
        QTest::newRow("12 345 678 901") << qint64(12345678901) << "12.3 GB ";
    }
    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QTEST(managers::storedfiles::sizeText(bytes), "text");
    }

    // A family the writer saved lists with its method, size, date and name.
    void writerFamilyListsAsStartStop()
    {
        m_root.reset();
        m_root = settingsRoot();
        QVERIFY(m_root);
        RecorderRig rig;
        QVERIFY(rig.w.start(startStopRecord()));
        rig.ina.push(uint64_t(rig.w.referenceStart()), std::vector<int16_t>(50, 7));
        rig.w.processQueue();
        rig.w.stopRecording();
        QVERIFY(saveRecording(rig.w, saveInfo("RUN1")));
        Measurement entry(dir() + "/RUN1.dwco");
        QCOMPARE(entry.getMeasurementName(), QStringLiteral("RUN1"));
        QCOMPARE(entry.getMeasurementFullName(), QStringLiteral("RUN1.dwco"));
        QCOMPARE(entry.getMeasurementMethod(), 1);
        QCOMPARE(entry.getMeasurementMethodQString(), QStringLiteral("Start/Stop"));
        QCOMPARE(entry.getMeasurementSizeBytes(), qulonglong(QFileInfo(dir() + "/RUN1.dwco").size()));
        QCOMPARE(entry.getMeasurementSize(), managers::storedfiles::sizeText(qint64(entry.getMeasurementSizeBytes())));
        QCOMPARE(entry.getMeasurementDate(), QDate::currentDate().toString("dd.MM.yyyy"));
    }

    void methodFromPreview_data()
    {
        QTest::addColumn<Family>("family");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("text");
        const QByteArray channel = cbor(list({cbornodes::intNode(3), std::make_shared<wrapper::Map>()}));
        const QByteArray logger = cbor(header(cbornodes::intNode(2)));
        QTest::newRow("data logger after a channel block") << blocks({channel, logger}) << 2 << "DataLogger";
        QTest::newRow("online (7)") << blocks({cbor(header(cbornodes::intNode(7)))}) << 0 << "InvalidValue";
        QTest::newRow("-1") << blocks({cbor(header(cbornodes::intNode(-1)))}) << 0 << "InvalidValue";
        QTest::newRow("beyond int wraps to nothing")
            << blocks({cbor(header(cbornodes::intNode(4294967297LL)))}) << 0 << "InvalidValue";
        QTest::newRow("header without methodType") << blocks({cbor(header(nullptr))}) << 0 << "InvalidValue";
        QTest::newRow("methodType as text") << blocks({cbor(header(cbornodes::textNode("1")))}) << 0 << "InvalidValue";
        QTest::newRow("header value not a map")
            << blocks({cbor(list({cbornodes::intNode(2), cbornodes::intNode(1)}))}) << 0 << "InvalidValue";
        QTest::newRow("block not a list") << blocks({cbor(cbornodes::intNode(2))}) << 0 << "InvalidValue";
        QTest::newRow("block type as text is passed over")
            << blocks({cbor(list({cbornodes::textNode("2"), std::make_shared<wrapper::Map>()})), logger}) << 2 << "DataLogger";
        QTest::newRow("empty block ends the reading") << blocks({cbor(list({})), logger}) << 0 << "InvalidValue";
        QTest::newRow("not CBOR") << blocks({QByteArray("\xff\xff\xff", 3)}) << 0 << "InvalidValue";
        QTest::newRow("empty index") << Family{{logger}, {}} << 0 << "InvalidValue";
        Family zero = blocks({logger});
        zero.pairs.front().length = 0;
        QTest::newRow("first pair of length 0") << zero << 0 << "InvalidValue";
        Family longer = blocks({logger});
        longer.pairs.front().length = 70000;
        QTest::newRow("length above 65535") << longer << 0 << "InvalidValue";
        Family past = blocks({logger});
        past.pairs.front().length += 1;
        QTest::newRow("length past the file") << past << 0 << "InvalidValue";
        Family negative = blocks({logger});
        negative.pairs.front().offset = -8;
        QTest::newRow("offset above 2 GiB") << negative << 0 << "InvalidValue";
        // Pairs are read by offset, and a repeated offset keeps its first length.
        const QByteArray startStop = cbor(header(cbornodes::intNode(1)));
        Family order{{startStop, logger}, {{int32_t(startStop.size()), int32_t(logger.size())}, {0, int32_t(startStop.size())}, {0, 1}}};
        QTest::newRow("last header by offset decides") << order << 2 << "DataLogger";
    }
    void methodFromPreview()
    {
        QFETCH(Family, family);
        writeFamily("M", family, kUsbDir);
        Measurement entry(dir(kUsbDir) + "/M.dwco");
        QTEST(entry.getMeasurementMethod(), "method");
        QTEST(entry.getMeasurementMethodQString(), "text");
    }

    void damagedIndexFiles_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::newRow("wrong magic") << QByteArray("dwco").append(36, ' ');
        QTest::newRow("short header") << QByteArray("ocwd123");
        QTest::newRow("half a pair") << QByteArray("ocwd").append(36, ' ').append("\0\0\0\0", 4);
        QTest::newRow("huge") << QByteArray("ocwd").append(36, ' ').append(QByteArray(2 << 20, '\x01'));
    }
    void damagedIndexFiles()
    {
        QFETCH(QByteArray, index);
        writeComplete("M", kUsbDir);
        QVERIFY(m_root->writeFile(kUsbDir + "/M.dwco.preview.index", index));
        QCOMPARE(Measurement(dir(kUsbDir) + "/M.dwco").getMeasurementMethodQString(), QStringLiteral("InvalidValue"));
    }

    // What a stick may hold under a preview piece's name: a pipe (whose opening would wait for a
    // writer for good) or a link off the stick (here to the good piece). Neither is read: the
    // recording shows damaged.
    void previewPieceThatIsNoFile_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<bool>("pipe");
        for (const char *piece : {".dwco.preview.index", ".dwco.preview"}) {
            QTest::addRow("%s a pipe", piece) << QString::fromLatin1(piece) << true;
            QTest::addRow("%s a link", piece) << QString::fromLatin1(piece) << false;
        }
    }
    void previewPieceThatIsNoFile()
    {
        QFETCH(QString, piece);
        QFETCH(bool, pipe);
        writeComplete("M", kUsbDir);
        const QString path = dir(kUsbDir) + "/M" + piece;
        const QByteArray good = m_root->readFile(kUsbDir + "/M" + piece);
        QVERIFY(QFile::remove(path));
        std::unique_ptr<qovii::test::PipeWriter> writer;
        if (pipe) {
            writer = std::make_unique<qovii::test::PipeWriter>(path, good);
            QVERIFY(writer->made());
        } else {
            QVERIFY(m_root->writeFile("/elsewhere", good));
            QVERIFY(QFile::link(m_root->path("/elsewhere"), path));
        }
        QCOMPARE(Measurement(dir(kUsbDir) + "/M.dwco").getMeasurementMethodQString(), QStringLiteral("InvalidValue"));
        if (writer)
            QVERIFY(!writer->opened());
    }

    // A stick's index may claim nearly 2 GB, sparse and cheap to bring: a rename (which reads the
    // recording's id from it) reads it within the reader's bound. The address space is bounded a
    // gigabyte above what the test holds meanwhile: reading such an index whole fails there.
    void renameOfARecordingWithAHugeIndexStaysBounded()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizers reserve address space beyond any bound");
#endif
        writeComplete("A", kUsbDir);
        QFile index(dir(kUsbDir) + "/A.dwco.index");
        QVERIFY(index.resize(qint64(1900) << 20));
        QFile status("/proc/self/status");
        QVERIFY(status.open(QIODevice::ReadOnly));
        rlim_t held = 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                held = rlim_t(line.mid(7).trimmed().split(' ').value(0).toLongLong()) * 1024;
        QVERIFY(held > 0);
        rlimit before {};
        QVERIFY(::getrlimit(RLIMIT_AS, &before) == 0);
        rlimit bound = before;
        bound.rlim_cur = std::min<rlim_t>(before.rlim_cur, held + (rlim_t(1) << 30));
        QVERIFY(::setrlimit(RLIMIT_AS, &bound) == 0);
        const auto restore = qScopeGuard([&before] { ::setrlimit(RLIMIT_AS, &before); });
        Measurement entry(dir(kUsbDir) + "/A.dwco");
        QVERIFY(entry.renameMeasurement("B"));
    }

    // A recording is saved onto the stick only into a folder of the stick's own: a link there
    // leads anywhere, into internal storage or the system, and the recording stays internal.
    void saveFolderOnTheStick_data()
    {
        QTest::addColumn<QString>("linkTo"); // the stick's folder is a link there; "-": a folder, "": none
        QTest::addColumn<QString>("folder");
        QTest::newRow("a folder") << "-" << MeasurementNames::kUsbFolder;
        QTest::newRow("none yet") << "" << MeasurementNames::kUsbFolder;
        QTest::newRow("a link elsewhere") << "/opt/elsewhere" << MeasurementNames::kInternalFolder;
        QTest::newRow("a link into internal storage") << "/mnt/mntuser/data/Measurements" << MeasurementNames::kInternalFolder;
        QTest::newRow("a link to nothing") << "/opt/nothing" << MeasurementNames::kInternalFolder;
    }
    void saveFolderOnTheStick()
    {
        QFETCH(QString, linkTo);
        QVERIFY(QDir().mkpath(m_root->path("/media/usb0p0")));
        QDir(m_root->path(kUsbDir)).removeRecursively();
        if (linkTo == "-") {
            QVERIFY(QDir().mkpath(m_root->path(kUsbDir)));
        } else if (!linkTo.isEmpty()) {
            if (linkTo != "/opt/nothing")
                QVERIFY(QDir().mkpath(m_root->path(linkTo)));
            QVERIFY(QFile::link(m_root->path(linkTo), m_root->path(kUsbDir)));
        }
        QTEST(MeasurementNames::saveFolder(true, true), "folder");
        QTEST(MeasurementNames::saveFolder(true, false), "folder");
        QVERIFY(!QFileInfo::exists(m_root->path("/opt/nothing")));
    }

    void incompleteFamilyHasNoMethodText()
    {
        writeComplete("M");
        QVERIFY(QFile::remove(dir() + "/M.dwco.preview"));
        Measurement entry(dir() + "/M.dwco");
        QCOMPARE(entry.getMeasurementMethod(), 0);
        QCOMPARE(entry.getMeasurementMethodQString(), QString());
    }

    // Deleting A removes its four files only: A.B, A.csv and AB stay.
    void deleteRemovesExactlyTheFamily()
    {
        for (const QString &name : {"A", "A.B", "AB"})
            writeComplete(name);
        QVERIFY(m_root->writeFile(kDir + "/A.csv", "x"));
        Measurement entry(dir() + "/A.dwco");
        QVERIFY(entry.handleDeleteMeasurement());
        QCOMPARE(files(), QStringList({"A.B.dwco", "A.B.dwco.index", "A.B.dwco.preview", "A.B.dwco.preview.index",
                                       "A.csv", "AB.dwco", "AB.dwco.index", "AB.dwco.preview", "AB.dwco.preview.index"}));
        // A folder that is gone is no success.
        Measurement gone(dir(kUsbDir) + "/G.dwco");
        QVERIFY(QDir(dir(kUsbDir)).removeRecursively());
        QVERIFY(!gone.handleDeleteMeasurement());
    }

    void rename_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("plain") << "B 2" << true;
        QTest::newRow("with a dot") << "B.v2" << true;
        QTest::newRow("onto an existing family") << "Taken" << false;
        QTest::newRow("onto a single existing file") << "Lone" << false;
        QTest::newRow("slash") << "x/y" << false;
        QTest::newRow("backslash") << "x\\y" << false;
        QTest::newRow("NUL") << QString("x") + QChar(0) + "y" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot dot") << ".." << false;
        // The last companion's name is too long for the file system: the first three come back.
        QTest::newRow("fails half way") << QString(237, QLatin1Char('n')) << false;
    }
    void rename()
    {
        QFETCH(QString, newName);
        QFETCH(bool, renamed);
        writeComplete("A");
        writeComplete("Taken");
        QVERIFY(m_root->writeFile(kDir + "/Lone.dwco.preview", "x"));
        const QStringList before = files();
        Measurement entry(dir() + "/A.dwco");
        // Absolute paths: the working directory plays no part.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(m_root->root());
        const bool result = entry.renameMeasurement(newName);
        QCOMPARE(QDir::currentPath(), m_root->root());
        QDir::setCurrent(cwd);
        QCOMPARE(result, renamed);
        if (!renamed) {
            QCOMPARE(files(), before);
            QCOMPARE(entry.getMeasurementName(), QStringLiteral("A"));
            return;
        }
        QCOMPARE(entry.getMeasurementName(), newName);
        QCOMPARE(entry.getMeasurementPath(), dir() + "/" + newName + ".dwco");
        for (const QString &suffix : Measurement::familySuffixes()) {
            QVERIFY(QFileInfo::exists(dir() + "/" + newName + "." + suffix));
            QVERIFY(!QFileInfo::exists(dir() + "/A." + suffix));
        }
        QCOMPARE(entry.getMeasurementMethodQString(), QStringLiteral("Start/Stop"));
    }

    void renameToANameTheStickMayNotTake_data()
    {
        QTest::addColumn<bool>("fat"); // the stick simulated as FAT through FUSE, else as it is
        QTest::addColumn<QString>("name");
        for (bool fat : {false, true}) {
            const char *kind = fat ? "FAT through FUSE" : "the file system as it is";
            QTest::addRow("%s, Prüfung", kind) << fat << QStringLiteral("Prüfung");
            QTest::addRow("%s, 日本語", kind) << fat << QStringLiteral("日本語");
            // 255 bytes for the longest of the files' names.
            QTest::addRow("%s, é x 118", kind) << fat << QString(118, QChar(0xe9));
        }
    }
    // The file manager renames a recording on the stick to a name outside ASCII: where the file
    // system takes it, the recording is whole under it; where it does not (FAT through FUSE
    // drops the old name before it refuses the new one), the rename fails with its message and
    // every file, the list and the next start's list keep the recording under its old name.
    void renameToANameTheStickMayNotTake()
    {
        QFETCH(bool, fat);
        QFETCH(QString, name);
        FamilyBytes rec;
        const QString folder = folderWithRecordingBeside(1, "REC", std::vector<int16_t>(30, 5), "notes.txt",
                                                         "a user's notes", &rec);
        QVERIFY(!folder.isEmpty());
        // Whether the file system itself makes a file of the longest of the names.
        const QByteArray probe = QFile::encodeName(folder + "/" + name + ".dwco.preview.index");
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        const bool takes = !fat && fd >= 0;
        if (fd >= 0)
            QVERIFY(::close(fd) == 0 && ::unlink(probe.constData()) == 0);
        const std::string inFolder = QFile::encodeName(folder + "/").toStdString();
        if (fat)
            util::FileCalls::setModeHook([inFolder](const std::string &path) {
                return path.compare(0, inFolder.size(), inFolder) == 0 ? util::FileCalls::Mode::FuseFat
                                                                       : util::FileCalls::Mode::Full;
            });
        const auto endMode = qScopeGuard([] { util::FileCalls::setModeHook({}); });
        const folderchanges::Content before = folderchanges::contentOf(folder);

        MeasurementFileManager list(1);
        list.populateMeasurements();
        Measurement *entry = list.measurements().value(list.indexOfMeasurement("REC"));
        QVERIFY(entry);
        entry->setMeasurementSelected(true);
        list.setMeasurementFileManagerRenameEnable(true);
        list.setMeasurementFileManagerSelectedFileName(name);
        list.setMeasurementFileManagerRenameEnable(false);
        const QString listedAs = takes ? name : QStringLiteral("REC");
        QCOMPARE(list.renameRefusal(), takes ? QString() : QStringLiteral("failed"));
        QCOMPARE(entry->getMeasurementName(), listedAs);
        QCOMPARE(entry->getMeasurementMethodQString(), QStringLiteral("Start/Stop"));
        folderchanges::Content expected{{"notes.txt", "a user's notes"}};
        for (auto it = rec.cbegin(); it != rec.cend(); ++it)
            expected.insert(listedAs + "." + it.key(), it.value());
        QCOMPARE(folderchanges::contentOf(folder), takes ? expected : before);
        // The next start and mount.
        util::FileCalls::setModeHook({});
        managers::UsbFileManager stick;
        stick.repairInterruptedSaves();
        QCOMPARE(folderchanges::contentOf(folder), expected);
        QVERIFY(verifyListedFamiliesWhole({listedAs}, 1));
    }

    void renameFailingFromACallOnSaysItFailed_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<bool>("fat"); // the stick simulated as FAT through FUSE
        QTest::newRow("internal") << 0 << false;
        QTest::newRow("stick, FAT through FUSE") << 1 << true;
    }
    // The file manager renames REC to the free name NEU while every file call from call M of the
    // rename on fails (EIO: the storage gone bad), for every M: the answer is that the rename
    // failed (or none where it was done), never that the name is taken; the list shows the
    // recording under the name its data file has, and the next start or mount leaves it whole
    // under that name, the user's file beside it untouched.
    void renameFailingFromACallOnSaysItFailed()
    {
        QFETCH(int, storage);
        QFETCH(bool, fat);
        FamilyBytes rec;
        const QString folder = folderWithRecordingBeside(storage, "REC", std::vector<int16_t>(30, 5), "notes.txt",
                                                         "a user's notes", &rec);
        QVERIFY(!folder.isEmpty());
        const std::string inFolder = QFile::encodeName(folder).toStdString();
        if (fat)
            util::FileCalls::setModeHook([inFolder](const std::string &path) {
                return path.compare(0, inFolder.size(), inFolder) == 0 ? util::FileCalls::Mode::FuseFat
                                                                       : util::FileCalls::Mode::Full;
            });
        int calls = 0;
        int failFrom = -1;
        util::FileCalls::setHook([&](Call, const std::string &path) {
            if (path.compare(0, inFolder.size(), inFolder) != 0)
                return 0;
            return calls++ >= failFrom && failFrom >= 0 ? EIO : 0;
        });
        const auto end = qScopeGuard([] {
            util::FileCalls::setHook({});
            util::FileCalls::setModeHook({});
        });
        const folderchanges::Content before = folderchanges::contentOf(folder);
        // What the list shows and answers, and the name of the data file then.
        const auto renameFailingFrom = [&](int m, QString &refusal, QString &shown) {
            MeasurementFileManager list(storage);
            list.populateMeasurements();
            Measurement *entry = list.measurements().value(list.indexOfMeasurement("REC"));
            if (!entry)
                return QStringLiteral("not listed");
            entry->setMeasurementSelected(true);
            list.setMeasurementFileManagerRenameEnable(true);
            calls = 0;
            failFrom = m;
            list.setMeasurementFileManagerSelectedFileName("NEU");
            failFrom = -1;
            refusal = list.renameRefusal();
            shown = entry->getMeasurementName();
            const folderchanges::Content now = folderchanges::contentOf(folder);
            return now.contains("NEU.dwco") ? QStringLiteral("NEU") : now.contains("REC.dwco") ? QStringLiteral("REC") : QString();
        };
        QString refusal;
        QString shown;
        QCOMPARE(renameFailingFrom(-1, refusal, shown), QStringLiteral("NEU"));
        QCOMPARE(refusal, QString());
        QCOMPARE(shown, QStringLiteral("NEU"));
        const int count = calls;
        QVERIFY(count > 10);

        QStringList failures;
        for (int m = 0; m < count; ++m) {
            QVERIFY(folderchanges::restore(folder, before));
            const QString data = renameFailingFrom(m, refusal, shown);
            // The next start or mount.
            MeasurementSaveRecovery::repairFolder(folder);
            util::FileUtils::removeStaleTemporaries(inFolder, [](const std::string &) { return false; });
            folderchanges::Content expected{{"notes.txt", "a user's notes"}};
            for (auto it = rec.cbegin(); it != rec.cend(); ++it)
                expected.insert(data + "." + it.key(), it.value());
            const folderchanges::Content after = folderchanges::contentOf(folder);
            if (!(refusal.isEmpty() ? data == "NEU" : refusal == "failed") || shown != data || after != expected)
                failures << QStringLiteral("from call %1: answered \"%2\", listed %3, data file %4%5")
                                    .arg(m)
                                    .arg(refusal, shown, data,
                                         after == expected ? QString()
                                                           : ", after a start " + QStringList(after.keys()).join(' '));
        }
        // Each kind of failure once, with how often it came.
        QStringList kinds;
        for (const QString &failure : failures) {
            const QString kind = failure.section(QStringLiteral(": "), 1);
            if (!kinds.contains(kind))
                kinds << kind;
        }
        for (QString &kind : kinds)
            kind = QStringLiteral("%1 (%2 times, first %3)")
                           .arg(kind)
                           .arg(failures.filter(QStringLiteral(": ") + kind).size())
                           .arg(failures.filter(QStringLiteral(": ") + kind).first().section(QStringLiteral(": "), 0, 0));
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 calls: ").arg(failures.size()).arg(count)
                                                + kinds.join(QStringLiteral("; "))));
    }

    // Listing order, selection counts, rename mode and the open requests.
    void listSelectionAndOpening()
    {
        for (const QString &name : {"C", "b", "A"})
            writeComplete(name);
        QVERIFY(m_root->writeFile(kDir + "/D.dwco", "incomplete"));
        MeasurementFileManager files(0);
        files.populateMeasurements();
        QStringList names, methods;
        for (Measurement *m : files.measurements()) {
            names << m->getMeasurementName();
            methods << m->getMeasurementMethodQString();
        }
        QCOMPARE(names, QStringList({"A", "b", "C", "D"}));
        QCOMPARE(methods, QStringList({"Start/Stop", "Start/Stop", "Start/Stop", ""}));
        QCOMPARE(files.numberOfMeasurements(), 4);
        QCOMPARE(files.indexOfMeasurement("b"), 1);
        QCOMPARE(files.indexOfMeasurement("B"), -1);

        // Opening: the preview gets the list's folder, the viewer the entry's folder with "/".
        QSignalSpy preview(&files, &MeasurementFileManager::onLoadPreviewMeasurement);
        QSignalSpy load(&files, &MeasurementFileManager::onLoadMeasurement);
        files.setSelectedMeasurementOpenIndex(1);
        files.setSelectedMeasurementOpenIndex(1);
        files.setSelectedMeasurementOpenIndex(9);
        QCOMPARE(preview.count(), 2);
        QCOMPARE(preview.at(0), QVariantList({dir(), "b"}));
        QCOMPARE(files.selectedMeasurementOpenIndex(), 1);
        QVERIFY(files.confirmOpenMeasurement());
        QCOMPARE(load.count(), 1);
        QCOMPARE(load.at(0), QVariantList({dir() + "/", "b"}));

        // Selection, rename mode and multi-delete.
        files.getMeasurement(0)->setMeasurementSelected(true);
        files.getMeasurement(2)->setMeasurementSelected(true);
        files.setNumberOfMeasurementsSelected(0);
        QCOMPARE(files.numberOfMeasurementsSelected(), 2);
        QVERIFY(!files.allMeasurementsSelected());
        files.setMeasurementFileManagerRenameEnable(true);
        QCOMPARE(files.measurementFileManagerSelectedFileName(), QStringLiteral("A"));
        files.setMeasurementFileManagerSelectedFileName("Z");
        QCOMPARE(files.getMeasurement(0)->getMeasurementName(), QStringLiteral("Z"));
        files.setMeasurementFileManagerRenameEnable(false);
        QPointer<Measurement> dropped = files.getMeasurement(2);
        files.handleDeleteMeasurements();
        QCOMPARE(files.numberOfMeasurements(), 2);
        // What is left is not selected: deleting and renaming are no longer offered.
        QCOMPARE(files.numberOfMeasurementsSelected(), 0);
        QVERIFY(!files.allMeasurementsSelected());
        QCOMPARE(this->files(), QStringList({"D.dwco", "b.dwco", "b.dwco.index", "b.dwco.preview", "b.dwco.preview.index"}));
        // Dropped entries go on the GUI thread's next turn.
        QTRY_VERIFY(dropped.isNull());
        files.setSelectAllMeasurements(true);
        QVERIFY(files.allMeasurementsSelected());
        QVERIFY(!files.removeMeasurementAtIndex(5));
        QVERIFY(files.removeMeasurementAtIndex(0));
        QVERIFY(files.removeMeasurementAtIndex(0));
        QVERIFY(!files.allMeasurementsSelected()); // the last one went
        files.setNumberOfMeasurementsSelected(0);
        QVERIFY(files.allMeasurementsSelected()); // an empty list counts as all selected
        QVERIFY(!files.getMeasurement(0));
        QVERIFY(!files.confirmOpenMeasurement()); // the chosen entry is gone: nothing
        QCOMPARE(load.count(), 1);
    }

    // The entry chosen for opening is found again when entries before it left the list meanwhile
    // (a move to the stick takes them out one by one); once it left itself, nothing opens.
    void openingFollowsTheChosenEntry()
    {
        for (const QString &name : {"A", "B", "C"})
            writeComplete(name);
        MeasurementFileManager files(0);
        files.populateMeasurements();
        QSignalSpy load(&files, &MeasurementFileManager::onLoadMeasurement);
        files.setSelectedMeasurementOpenIndex(1);
        QVERIFY(files.removeMeasurementAtIndex(0));
        QVERIFY(files.confirmOpenMeasurement());
        QCOMPARE(load.count(), 1);
        QCOMPARE(load.at(0), QVariantList({dir() + "/", "B"}));
        QVERIFY(files.removeMeasurementAtIndex(0));
        QVERIFY(!files.confirmOpenMeasurement());
        QCOMPARE(load.count(), 1);
    }

    void modelFollowsTheList()
    {
        writeComplete("A");
        writeComplete("B");
        MeasurementFileManager files(1);
        MeasurementDataModel model;
        QCOMPARE(model.rowCount(), 0);
        model.setList(&files);
        files.populateMeasurements();
        QCOMPARE(model.rowCount(), 0); // the stick's folder is empty
        files.createAndAddNewMeasurement(dir() + "/A.dwco");
        files.createAndAddNewMeasurement(dir() + "/B.dwco");
        QCOMPARE(model.rowCount(), 2);
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(roles.value(0), QByteArray("measurementName"));
        QCOMPARE(roles.value(4), QByteArray("measurementSelected"));
        QCOMPARE(model.data(model.index(1), 0).toString(), QStringLiteral("B"));
        QCOMPARE(model.data(model.index(1), 1).toString(), QStringLiteral("Start/Stop"));
        QCOMPARE(model.data(model.index(1), 3).toString(), QStringLiteral("0 KB "));
        QVERIFY(!model.data(model.index(1), 5).isValid());
        QVERIFY(model.setData(model.index(1), true, 4));
        QCOMPARE(files.numberOfMeasurementsSelected(), 1);
        QVERIFY(model.data(model.index(1), 4).toBool());
        QVERIFY(!model.setData(model.index(7), true, 4));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        files.clearList();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

    // The screens take entries from both lists by index; they stay the lists' own, also through
    // a garbage collection, and an index beyond the list gives null.
    void qmlTakesEntriesFromTheMeasurementAndMediaLists()
    {
        writeComplete(QStringLiteral("Pump"));
        QVERIFY(m_root->writeFile(QStringLiteral("/mnt/mntuser/data/Media/Shot.png"), "png"));
        MeasurementFileManager measurements(0);
        managers::MediaDataFileManager media(0);
        measurements.populateMeasurements();
        media.populateMediaData();
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("measurementFileManager"), &measurements);
        engine.rootContext()->setContextProperty(QStringLiteral("mediaDataFileManager"), &media);
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\n"
                          "QtObject {\n"
                          "  property var measurement: measurementFileManager.getMeasurement(0)\n"
                          "  property var picture: mediaDataFileManager.getMediaData(0)\n"
                          "  property string text: measurement.getMeasurementName() + ' '\n"
                          "      + measurement.getMeasurementMethodQString() + ' ' + picture.getMediaDataName()\n"
                          "  property bool beyond: measurementFileManager.getMeasurement(1) === null\n"
                          "      && mediaDataFileManager.getMediaData(-1) === null\n"
                          "}\n",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("text").toString(), QStringLiteral("Pump Start/Stop Shot"));
        QVERIFY(object->property("beyond").toBool());
        QPointer<QObject> entry = object->property("measurement").value<QObject *>();
        QPointer<QObject> picture = object->property("picture").value<QObject *>();
        QCOMPARE(entry.data(), static_cast<QObject *>(measurements.getMeasurement(0)));
        QCOMPARE(picture.data(), static_cast<QObject *>(media.getMediaData(0)));
        object.reset();
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(entry && picture);
    }

    // The PC link lists from its own thread while the GUI thread fills and empties the list.
    // Every state a save can be cut short in: after 0 to 3 of its 4 renames (in the order the
    // writer makes them), with its temporaries whole, cut short or missing, and over an older
    // family of the same name. Before the repair nothing damaged is listed; the repair finishes
    // the save or removes its pieces, and never leaves a temporary behind.
    void cutShortSaveIsFinishedOrRemoved_data()
    {
        QTest::addColumn<int>("renames");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("older");
        QTest::addColumn<QString>("outcome");
        for (int k = 0; k < 4; ++k) {
            const QString after = QString("after %1 renames, ").arg(k);
            QTest::newRow(qPrintable(after + "temporaries whole")) << k << "" << false << "completed";
            QTest::newRow(qPrintable(after + "data temporary cut short")) << k << "truncate dwco" << false << "removed";
            // Without its data file and with no temporary left, what stays is no cut save but
            // may be the rest of a family moved to the stick: not listed, left for the next move.
            QTest::newRow(qPrintable(after + "data temporary missing"))
                    << k << "drop dwco" << false << (k == 3 ? "kept" : "removed");
            if (k < 3)
                QTest::newRow(qPrintable(after + "preview index temporary missing"))
                        << k << "drop dwco.preview.index" << false << "removed";
            QTest::newRow(qPrintable(after + "over an older family")) << k << "" << true << "completed";
        }
        QTest::newRow("cut while writing over an older family") << 0 << "truncate dwco" << true << "older";
        QTest::newRow("index temporary of another id") << 0 << "foreign dwco.index" << false << "removed";
        // Left by an earlier version, which renamed the data file first.
        QTest::newRow("data file renamed first, the rest whole") << 0 << "data first" << false << "completed";
    }
    void cutShortSaveIsFinishedOrRemoved()
    {
        QFETCH(int, renames);
        QFETCH(QString, damage);
        QFETCH(bool, older);
        QFETCH(QString, outcome);
        m_root.reset();
        m_root = settingsRoot();
        QVERIFY(m_root);
        const FamilyBytes old = recordAndTake(*m_root, "CUT", std::vector<int16_t>(40, 3));
        const FamilyBytes fresh = recordAndTake(*m_root, "CUT", std::vector<int16_t>(70, 9));
        const FamilyBytes other = recordAndTake(*m_root, "OTHER", std::vector<int16_t>(5, 1));
        QVERIFY(!old.isEmpty() && !fresh.isEmpty() && !other.isEmpty());
        QVERIFY(old != fresh);

        const QString base = dir() + "/CUT.";
        for (auto it = other.cbegin(); it != other.cend(); ++it)
            QVERIFY(m_root->writeFile(kDir + "/OTHER." + it.key(), it.value()));
        const bool cutWhileWriting = older && damage.startsWith("truncate");
        if (older) {
            // The save took the older data file away before its first rename.
            for (auto it = old.cbegin(); it != old.cend(); ++it)
                if (cutWhileWriting || it.key() != "dwco")
                    QVERIFY(m_root->writeFile(kDir + "/CUT." + it.key(), it.value()));
        }
        const QStringList order = MeasurementSaveRecovery::publishOrder();
        QCOMPARE(order.last(), QStringLiteral("dwco"));
        for (int k = 0; k < order.size(); ++k) {
            const bool renamed = k < renames || (damage == "data first" && order[k] == "dwco");
            QVERIFY(m_root->writeFile(kDir + "/CUT." + order[k] + (renamed ? "" : ".tmp"), fresh[order[k]]));
        }
        const QString target = damage.section(' ', 1);
        const QString temporary = MeasurementDataFile::temporaryPath(base + target);
        if (damage.startsWith("truncate"))
            QVERIFY(QFile(temporary).resize(fresh[target].size() / 2));
        else if (damage.startsWith("drop"))
            QVERIFY(QFile::remove(temporary));
        else if (damage.startsWith("foreign")) {
            QString id;
            std::vector<MeasurementIndexFile::Entry> entries;
            QVERIFY(MeasurementIndexFile::read(temporary, id, entries));
            QVERIFY(MeasurementIndexFile::write(temporary, QUuid::createUuid().toString(QUuid::WithoutBraces), entries));
        }

        if (damage != "data first")
            QVERIFY(verifyListedFamiliesWhole(older && cutWhileWriting ? QStringList{"CUT", "OTHER"} : QStringList{"OTHER"}));
        const auto before = folderContent(dir());
        const MeasurementSaveRecovery::Outcome repaired = MeasurementSaveRecovery::repairFolder(dir());
        const auto after = folderContent(dir());

        for (auto it = other.cbegin(); it != other.cend(); ++it)
            QCOMPARE(after.value("OTHER." + it.key()), it.value());
        for (const QString &name : after.keys())
            QVERIFY2(!name.endsWith(".tmp"), qPrintable(name));
        QStringList cutFiles;
        for (const QString &name : after.keys())
            if (name.startsWith("CUT."))
                cutFiles << name;

        if (outcome == "completed" || outcome == "older") {
            const FamilyBytes &expected = outcome == "completed" ? fresh : old;
            QCOMPARE(cutFiles.size(), 4);
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                QVERIFY2(after.value("CUT." + it.key()) == it.value(), qPrintable(it.key()));
            QCOMPARE(repaired.completed, outcome == "completed" ? QStringList{"CUT"} : QStringList());
            QCOMPARE(recorderfixtures::decodeFamily(*m_root, kDir, "CUT").ok, true);
            QVERIFY(verifyListedFamiliesWhole({"CUT", "OTHER"}));
        } else if (outcome == "removed") {
            QCOMPARE(cutFiles, QStringList());
            QCOMPARE(repaired.removed, QStringList{"CUT"});
            QVERIFY(verifyListedFamiliesWhole({"OTHER"}));
        } else {
            QCOMPARE(after, before);
            QVERIFY(repaired.completed.isEmpty() && repaired.removed.isEmpty());
            QVERIFY(verifyListedFamiliesWhole({"OTHER"}));
        }
    }

    void renameOrDeleteCutAtEveryStepKeepsOneWholeRecording_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("stranger"); // another recording's file that comes meanwhile
        for (int storage : {0, 1}) {
            const QByteArray where = storage == 0 ? "internal" : "stick";
            QTest::newRow(where + ", rename") << storage << "rename" << QString();
            // On the stick in other letter case: one name there.
            QTest::newRow(where + ", rename, a file of another recording under the new name")
                    << storage << "rename" << (storage == 0 ? "Neu" : "NEU");
            QTest::newRow(where + ", delete") << storage << "delete" << QString();
        }
    }
    // A list rename or delete cut at any step (each change of the folder, in order, as its change
    // events tell them), repaired as the next start or mount does: the recording is whole under
    // its old name or its new one, listed once, or (a delete) gone; a file of another recording
    // that came under the new name meanwhile stays as it is.
    void renameOrDeleteCutAtEveryStepKeepsOneWholeRecording()
    {
        QFETCH(int, storage);
        QFETCH(QString, step);
        QFETCH(QString, stranger);
        m_root.reset();
        m_root = settingsRoot();
        QVERIFY(m_root);
        const QString folder = dir(storage == 0 ? kDir : kUsbDir);
        QVERIFY(QDir().mkpath(folder));
        const FamilyBytes up = recordAndTake(*m_root, "Up", std::vector<int16_t>(60, 5));
        QVERIFY(!up.isEmpty());
        QVERIFY(putFamily(folder, "Up", up));
        MeasurementFileManager list(storage);
        list.populateMeasurements();
        bool done = false;
        QString error;
        const QList<folderchanges::Content> states = folderchanges::statesDuring(folder, [&] {
            const int index = list.indexOfMeasurement("Up");
            done = step == "rename" ? list.renameMeasurementAtIndex(index, "Neu") : list.deleteMeasurementAtIndex(index);
        }, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(done);
        QVERIFY(states.size() > 4);

        int strangers = 0;
        for (int s = 0; s < states.size(); ++s) {
            folderchanges::Content state = states[s];
            const QString at = QStringLiteral("step %1: %2").arg(s).arg(QStringList(state.keys()).join(' '));
            // Under the new name, where the rename has not put its file yet.
            QString strangerFile;
            for (const QString &ext : Measurement::familySuffixes().mid(1))
                if (!stranger.isEmpty() && strangerFile.isEmpty() && state.contains("Up." + ext)
                    && !state.contains("Neu." + ext))
                    strangerFile = stranger + '.' + ext;
            if (!stranger.isEmpty() && strangerFile.isEmpty())
                continue;
            if (!strangerFile.isEmpty()) {
                state.insert(strangerFile, "another recording's");
                ++strangers;
            }
            QVERIFY2(folderchanges::restore(folder, state), qPrintable(at));
            MeasurementSaveRecovery::repairFolder(folder);
            // And the uploads' temporaries, as the start and the mount remove them (on a stick
            // without links a rename's probe of its new name is one).
            util::FileUtils::removeStaleTemporaries(QFile::encodeName(folder).toStdString(),
                                                    [](const std::string &) { return false; });
            folderchanges::Content after = folderchanges::contentOf(folder);
            const QString name = after.contains("Neu.dwco") ? "Neu" : after.contains("Up.dwco") ? "Up" : QString();
            folderchanges::Content expected;
            if (!strangerFile.isEmpty())
                expected.insert(strangerFile, "another recording's");
            if (!name.isEmpty())
                for (auto it = up.cbegin(); it != up.cend(); ++it)
                    expected.insert(name + '.' + it.key(), it.value());
            QVERIFY2(after == expected, qPrintable(at + " -> " + QStringList(after.keys()).join(' ')));
            QVERIFY2(!name.isEmpty() || step == "delete", qPrintable(at));
            if (storage == 0) {
                // The start then removes pieces without their data file (the other recording's
                // may go): the recording stays.
                MeasurementSaveRecovery::removeLoosePieces(folder);
                after = folderchanges::contentOf(folder);
                after.remove(strangerFile);
                expected.remove(strangerFile);
                QVERIFY2(after == expected, qPrintable(at));
            }
            QVERIFY2(verifyListedFamiliesWhole(name.isEmpty() ? QStringList() : QStringList{name}, storage), qPrintable(at));
        }
        QVERIFY(stranger.isEmpty() || strangers > 2);
    }

    void deleteFinishesOnlyItsOwnMark_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<QString>("mark");  // the name of the file named like a delete's mark
        // What it holds: "stranger", "T" (T's data file), "other", "mark" (of another id), "mark without an id".
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<bool>("dataFile"); // T's own data file is there
        QTest::addColumn<QString>("gone");  // after the repair: "none", "the mark", "all" (T's files and the mark)
        for (int storage : {0, 1}) {
            const QByteArray where = storage == 0 ? "internal" : "stick";
            QTest::newRow(where + ", a user's file beside a stored recording")
                    << storage << ".T.dwco.deleting" << "stranger" << true << "none";
            QTest::newRow(where + ", in other letter case") << storage << ".t.DWCO.Deleting" << "stranger" << true << "none";
            // What a move of an earlier version left of T beside a stick's data file.
            QTest::newRow(where + ", a user's file beside the rest of a recording")
                    << storage << ".T.dwco.deleting" << "stranger" << false << "none";
            QTest::newRow(where + ", another recording's data file beside the rest of one")
                    << storage << ".T.dwco.deleting" << "other" << false << "none";
            // A delete of an earlier version cut short: its data file under the mark's name.
            QTest::newRow(where + ", the recording's own data file") << storage << ".T.dwco.deleting" << "T" << false
                                                                     << "all";
            // A mark of the program's form whose id is not the recording's (its recording
            // deleted, T stored or renamed to the name since): the id decides. It names none of
            // T's files: only the mark goes.
            QTest::newRow(where + ", a mark of another id beside the recording")
                    << storage << ".T.dwco.deleting" << "mark" << true << "the mark";
            QTest::newRow(where + ", a mark of another id beside the rest of a recording")
                    << storage << ".T.dwco.deleting" << "mark" << false << "the mark";
            QTest::newRow(where + ", a mark without an id beside the rest of a recording")
                    << storage << ".T.dwco.deleting" << "mark without an id" << false << "none";
        }
    }
    // The repair finishes only a delete it can tell is the program's own; a file merely named
    // like a delete's mark leaves the recording and itself as they are.
    void deleteFinishesOnlyItsOwnMark()
    {
        QFETCH(int, storage);
        QFETCH(QString, mark);
        QFETCH(QString, bytes);
        QFETCH(bool, dataFile);
        QFETCH(QString, gone);
        m_root.reset();
        m_root = settingsRoot();
        QVERIFY(m_root);
        const QString folder = dir(storage == 0 ? kDir : kUsbDir);
        QVERIFY(QDir().mkpath(folder));
        const FamilyBytes t = recordAndTake(*m_root, "T", std::vector<int16_t>(30, 2));
        const FamilyBytes other = recordAndTake(*m_root, "O", std::vector<int16_t>(20, 8));
        QVERIFY(!t.isEmpty() && !other.isEmpty());
        QStringList extensions = Measurement::familySuffixes();
        if (!dataFile)
            extensions.removeFirst();
        QVERIFY(putFamily(folder, "T", t, extensions));
        QCborMap copied;
        for (const auto &field : {std::make_pair("form", "qovii-step"), std::make_pair("step", "delete"),
                                  std::make_pair("name", "T"), std::make_pair("to", ""), std::make_pair("id", "not T's")})
            copied.insert(QLatin1String(field.first), QLatin1String(field.second));
        if (bytes == "mark without an id")
            copied.insert(QLatin1String("id"), QString());
        const QByteArray content = bytes == "T"       ? t["dwco"]
                                   : bytes == "other" ? other["dwco"]
                                   : bytes.startsWith("mark") ? QCborValue(copied).toCbor()
                                                      : "a user's notes";
        QVERIFY(writeHostFile(folder + '/' + mark, content));
        folderchanges::Content expected = folderchanges::contentOf(folder);
        if (gone == "the mark")
            expected.remove(mark);
        else if (gone == "all")
            expected.clear();

        MeasurementSaveRecovery::repairFolder(folder);
        if (storage == 0)
            MeasurementSaveRecovery::removeLoosePieces(folder);
        QCOMPARE(folderchanges::contentOf(folder), expected);
        QVERIFY(verifyListedFamiliesWhole(dataFile ? QStringList{"T"} : QStringList(), storage));
    }

    void stepFileThatClaimsMoreThanItHoldsIsSkipped_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // A map whose one value claims about 2 GiB in a 15-byte file.
        const QByteArray bytes = QByteArray::fromHex("a164666f726d5a7fff000061626364");
        const QByteArray text = QByteArray::fromHex("a164666f726d7a7fff000061626364");
        for (int storage : {0, 1}) {
            const QByteArray where = storage == 0 ? "internal" : "stick";
            for (const char *name : {".T.dwco.storing", ".T.dwco.renaming", ".T.dwco.deleting"})
                QTest::newRow(where + ", " + name) << storage << QString(name) << bytes;
            QTest::newRow(where + ", a text string, .T.dwco.storing") << storage << ".T.dwco.storing" << text;
        }
    }
    // A step file whose string header claims more bytes than the file holds (a stranger's, on a
    // stick): the repair at start or mount allocates nothing near that size, even where memory is
    // short, skips the file and leaves the recording of its name whole.
    void stepFileThatClaimsMoreThanItHoldsIsSkipped()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("a sanitizer's runtime reserves more address space than the limit leaves");
#endif
        QFETCH(int, storage);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString folder = folderWithRecordingBeside(storage, "T", std::vector<int16_t>(30, 2), name, bytes);
        QVERIFY(!folder.isEmpty());
        const folderchanges::Content before = folderchanges::contentOf(folder);

        // The repair with 512 MiB of address space to spare (the instrument's memory): a 2 GiB
        // allocation fails there with std::bad_alloc, which ends the program.
        QFile status(QStringLiteral("/proc/self/status"));
        QVERIFY(status.open(QIODevice::ReadOnly));
        rlim_t size = 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                size = rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
        QVERIFY(size > 0);
        rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_AS, &old), 0);
        rlimit limit = old;
        limit.rlim_cur = std::min(old.rlim_max, size + (rlim_t(512) << 20));
        QCOMPARE(::setrlimit(RLIMIT_AS, &limit), 0);
        bool outOfMemory = false;
        try {
            MeasurementSaveRecovery::repairFolder(folder);
            if (storage == 0)
                MeasurementSaveRecovery::removeLoosePieces(folder);
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
        }
        ::setrlimit(RLIMIT_AS, &old);
        QVERIFY2(!outOfMemory, "the repair ran out of memory (std::bad_alloc)");
        QCOMPARE(folderchanges::contentOf(folder), before);
        QVERIFY(verifyListedFamiliesWhole({"T"}, storage));
    }

    void renameCutBetweenLinkAndRemovalIsFinished_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<int>("cut"); // the file under both names, in the order a rename takes them
        const QStringList order{"dwco.preview", "dwco.index", "dwco.preview.index", "dwco"};
        for (int storage : {0, 1})
            for (int cut = 0; cut < order.size(); ++cut)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(storage == 0 ? "internal" : "stick", order.at(cut))))
                        << storage << cut;
    }
    // A list rename on a file system without RENAME_NOREPLACE, cut between a file's link under
    // the new name and the removal of its old name: the repair finishes that step, then the
    // rename as its data file says, the recording whole under one name only.
    void renameCutBetweenLinkAndRemovalIsFinished()
    {
        QFETCH(int, storage);
        QFETCH(int, cut);
        const QStringList order{"dwco.preview", "dwco.index", "dwco.preview.index", "dwco"};
        FamilyBytes a;
        const QString folder = folderWithRecordingBeside(storage, "A", std::vector<int16_t>(30, 5), "notes.txt",
                                                         "a user's notes", &a);
        QVERIFY(!folder.isEmpty());
        QString id;
        std::vector<MeasurementIndexFile::Entry> entries;
        QVERIFY(MeasurementIndexFile::read(folder + "/A.dwco.index", id, entries));
        QCborMap mark;
        for (const auto &field : {std::make_pair("form", QString("qovii-step")), std::make_pair("step", QString("rename")),
                                  std::make_pair("name", QString("A")), std::make_pair("to", QString("B")),
                                  std::make_pair("id", id)})
            mark.insert(QLatin1String(field.first), field.second);
        QVERIFY(writeHostFile(folder + "/.A.dwco.renaming", QCborValue(mark).toCbor()));
        for (int k = 0; k <= cut; ++k) {
            const QByteArray from = QFile::encodeName(folder + "/A." + order.at(k));
            const QByteArray to = QFile::encodeName(folder + "/B." + order.at(k));
            QCOMPARE(::link(from.constData(), to.constData()), 0);
            if (k < cut)
                QCOMPARE(::unlink(from.constData()), 0);
        }

        // The data file goes last and decides: under both names it is under the new one.
        const QString name = order.at(cut) == "dwco" ? "B" : "A";
        MeasurementSaveRecovery::repairFolder(folder);
        folderchanges::Content expected{{"notes.txt", "a user's notes"}};
        for (auto it = a.cbegin(); it != a.cend(); ++it)
            expected.insert(name + "." + it.key(), it.value());
        QCOMPARE(folderchanges::contentOf(folder), expected);
        QVERIFY(verifyListedFamiliesWhole({name}, storage));
    }

    void stepWorksBesideAFileAtItsMarksName_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("stranger"); // the file at the mark's name
        QTest::addColumn<QByteArray>("bytes");
        for (int storage : {0, 1}) {
            const QByteArray where = storage == 0 ? "internal" : "stick";
            QTest::newRow(where + ", rename, a user's notes") << storage << "rename" << ".A1.dwco.renaming"
                                                             << QByteArray("a user's notes");
            QTest::newRow(where + ", rename, in other letter case, empty") << storage << "rename" << ".a1.DWCO.Renaming"
                                                                           << QByteArray();
            QTest::newRow(where + ", delete, a user's notes") << storage << "delete" << ".A1.dwco.deleting"
                                                              << QByteArray("a user's notes");
            QTest::newRow(where + ", delete, in other letter case, empty") << storage << "delete" << ".A1.DWCO.DELETING"
                                                                           << QByteArray();
        }
    }
    // A file that is not the program's at the name of a rename's or a delete's mark: the rename or
    // delete of the list works (beside it, under a mark name of its own form), the file stays as
    // it is, also after the repair of the next start or mount.
    void stepWorksBesideAFileAtItsMarksName()
    {
        QFETCH(int, storage);
        QFETCH(QString, step);
        QFETCH(QString, stranger);
        QFETCH(QByteArray, bytes);
        FamilyBytes a1;
        const QString folder = folderWithRecordingBeside(storage, "A1", std::vector<int16_t>(40, 3), stranger, bytes, &a1);
        QVERIFY(!folder.isEmpty());
        MeasurementSaveRecovery::repairFolder(folder);
        MeasurementFileManager list(storage);
        list.populateMeasurements();
        const int index = list.indexOfMeasurement("A1");
        QVERIFY(index >= 0);
        const bool done = step == "rename" ? list.renameMeasurementAtIndex(index, "B1") : list.deleteMeasurementAtIndex(index);
        QVERIFY(done);
        folderchanges::Content expected{{stranger, bytes}};
        if (step == "rename")
            for (auto it = a1.cbegin(); it != a1.cend(); ++it)
                expected.insert("B1." + it.key(), it.value());
        QCOMPARE(folderchanges::contentOf(folder), expected);
        MeasurementSaveRecovery::repairFolder(folder);
        QCOMPARE(folderchanges::contentOf(folder), expected);
        MeasurementFileManager afterStart(storage);
        afterStart.populateMeasurements();
        QCOMPARE(afterStart.indexOfMeasurement("A1"), -1);
        QCOMPARE(afterStart.indexOfMeasurement("B1") >= 0, step == "rename");
    }

    void deleteWithAFileThatWillNotGo_data()
    {
        QTest::addColumn<int>("storage");
        QTest::newRow("internal") << 0;
        QTest::newRow("stick") << 1;
    }
    // A delete whose preview index cannot be removed (a folder in its place; the tests run as
    // root): its answer holds after the next start. It deleted the recording: no list shows it,
    // now or after the repair; the index, which tells whose the rest is, stays with the mark
    // until the rest went, and once the folder is gone the next repair removes them.
    void deleteWithAFileThatWillNotGo()
    {
        QFETCH(int, storage);
        m_root.reset();
        m_root = settingsRoot();
        QVERIFY(m_root);
        const QString folder = dir(storage == 0 ? kDir : kUsbDir);
        const FamilyBytes t = recordAndTake(*m_root, "T", std::vector<int16_t>(30, 2));
        QVERIFY(!t.isEmpty());
        QVERIFY(putFamily(folder, "T", t, Measurement::familySuffixes().mid(0, 3)));
        QVERIFY(QDir().mkpath(folder + "/T.dwco.preview.index/inside"));
        MeasurementFileManager list(storage);
        list.populateMeasurements();
        QCOMPARE(list.numberOfMeasurements(), 1);

        const bool deleted = list.deleteMeasurementAtIndex(0);
        const int listed = list.numberOfMeasurements();
        QCOMPARE(listed, deleted ? 0 : 1);
        MeasurementSaveRecovery::repairFolder(folder);
        MeasurementFileManager afterStart(storage);
        afterStart.populateMeasurements();
        QCOMPARE(afterStart.numberOfMeasurements(), listed);
        QVERIFY(deleted);
        // The folder stays (not the program's to remove), and the mark and index that name it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{".T.dwco.deleting", "T.dwco.index", "T.dwco.preview.index"}));
        QVERIFY(QDir(folder + "/T.dwco.preview.index").removeRecursively());
        MeasurementSaveRecovery::repairFolder(folder);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A save killed after each of its steps: the files on disk at that moment never list as a
    // damaged measurement, and the repair at the next start makes them the saved family or
    // nothing. The steps are seen where the writer syncs a file or the folder.
    void killAtEveryStepOfASave()
    {
        m_root.reset();
        m_root = settingsRoot();
        QVERIFY(m_root);
        const QString folder = dir();
        QList<QMap<QString, QByteArray>> states;
        util::FileUtils::setSyncObserver([&](const std::string &) { states << folderContent(folder); });
        const FamilyBytes saved = recordAndTake(*m_root, "KILL", std::vector<int16_t>(300, 4));
        util::FileUtils::setSyncObserver({});
        QVERIFY(!saved.isEmpty());
        // Four files synced before their renames, the folder after each of the four.
        QVERIFY2(states.size() >= 8, qPrintable(QString::number(states.size())));

        int completed = 0;
        for (int s = 0; s < states.size(); ++s) {
            QDir(folder).removeRecursively();
            QVERIFY(QDir().mkpath(folder));
            for (auto it = states[s].cbegin(); it != states[s].cend(); ++it)
                QVERIFY(m_root->writeFile(kDir + "/" + it.key(), it.value()));
            const bool listed = QFileInfo::exists(folder + "/KILL.dwco");
            QVERIFY(verifyListedFamiliesWhole(listed ? QStringList{"KILL"} : QStringList()));
            MeasurementSaveRecovery::repairFolder(folder);
            const auto after = folderContent(folder);
            if (after.isEmpty())
                continue;
            ++completed;
            QCOMPARE(after.size(), 4);
            for (auto it = saved.cbegin(); it != saved.cend(); ++it)
                QCOMPARE(after.value("KILL." + it.key()), it.value());
            QVERIFY(verifyListedFamiliesWhole({"KILL"}));
        }
        // Once every temporary is on disk, a kill loses nothing.
        QVERIFY(completed >= 4);
    }

    // A move to the stick (another file system) killed after each of its steps, also with the
    // temporary being written cut short: before the repair nothing damaged is listed on either
    // side, and the next start and plug end with every recording whole on the stick, under its
    // own name, listed and readable, and nothing left internal. The steps are seen where the
    // move syncs a file or a folder.
    void killAtEveryStepOfAMove()
    {
        m_root.reset();
        m_root = settingsRoot();
        QVERIFY(m_root);
        StickFolder stickFolder(*m_root);
        QVERIFY(stickFolder.ok);
        const QString internal = m_root->path("/mnt/mntuser/data");
        const QString stick = m_root->path("/media/usb0p0");
        const FamilyBytes a = recordAndTake(*m_root, "A", std::vector<int16_t>(3000, 4));
        const FamilyBytes b = recordAndTake(*m_root, "B", std::vector<int16_t>(50, 2));
        const FamilyBytes olderB = recordAndTake(*m_root, "B", std::vector<int16_t>(20, 7));
        QVERIFY(!a.isEmpty() && !b.isEmpty() && !olderB.isEmpty());
        QVERIFY(putFamily(internal + "/Measurements", "A", a));
        QVERIFY(putFamily(internal + "/Measurements", "B", b));
        QVERIFY(putFamily(stick + "/Measurements", "B", olderB));
        QVERIFY(writeHostFile(internal + "/Templates/T.dwct", "template"));
        QVERIFY(writeHostFile(internal + "/Media/Bild.png", "picture"));

        QList<QPair<Tree, Tree>> states;
        util::FileUtils::setSyncObserver([&](const std::string &) {
            states << qMakePair(treeContent(internal), treeContent(stick));
        });
        const FileCopyer::Outcome uncut = FileCopyer::moveStorage(internal, stick);
        util::FileUtils::setSyncObserver({});
        QVERIFY(uncut.complete);
        QCOMPARE(uncut.moved, 4);
        QVERIFY(treeContent(internal).isEmpty());
        const Tree moved = treeContent(stick);
        Tree expected;
        for (const QString &ext : Measurement::familySuffixes()) {
            expected["Measurements/A." + ext] = a[ext];
            expected["Measurements/B." + ext] = olderB[ext];
            expected["Measurements/B(1)." + ext] = b[ext];
        }
        expected["Templates/T.dwct"] = "template";
        expected["Media/Bild.png"] = "picture";
        QCOMPARE(moved, expected);
        // Per recording: four copies synced, the stick's folder after the renames (and before the
        // data file's where the file system keeps no order), the internal one after the data
        // file went; three per other file.
        const int perRecording = util::FileCalls::keepsOrder((stick + "/Measurements").toStdString()) ? 6 : 7;
        QCOMPARE(states.size(), 2 * perRecording + 2 * 3);

        int cutVariants = 0;
        for (int s = 0; s < states.size(); ++s) {
            for (const bool cut : {false, true}) {
                const QByteArray at = QByteArray("state ") + QByteArray::number(s) + (cut ? " with its temporaries cut short" : "");
                Tree onStick = states[s].second;
                if (cut) {
                    bool any = false;
                    for (auto it = onStick.begin(); it != onStick.end(); ++it)
                        if (util::FileUtils::isTemporaryName(it.key().section('/', 1).toStdString())) {
                            it.value().truncate(it.value().size() / 2);
                            any = true;
                        }
                    if (!any)
                        continue;
                    ++cutVariants;
                }
                QVERIFY2(restoreTree(internal, states[s].first) && restoreTree(stick, onStick), at.constData());
                QVERIFY2(verifyListedFamiliesWhole(listedNames(internal + "/Measurements"), 0), at.constData());
                QVERIFY2(verifyListedFamiliesWhole(listedNames(stick + "/Measurements"), 1), at.constData());

                const FileCopyer::Outcome again = restartAndPlug(internal, stick);
                QVERIFY2(again.complete && again.waiting == 0, at.constData());
                QVERIFY2(treeContent(stick) == moved, at.constData());
                QVERIFY2(treeContent(internal).isEmpty(), at.constData());
                QVERIFY2(verifyListedFamiliesWhole({"A", "B(1)", "B"}, 1), at.constData());
                for (const QString &name : {"A", "B", "B(1)"})
                    QVERIFY2(decodeFamily(*m_root, "/media/usb0p0/Measurements", name).ok, at.constData());
            }
        }
        QVERIFY(cutVariants > 0);
    }

    // The states a move of the earlier version left when cut short (it moved a family file by
    // file, the data file first, and numbered a name taken on the stick), and the states a
    // recording of the same name meets: the next move joins the halves of one recording under
    // its name, numbers only a different recording, and leaves internal pieces whose data file
    // is on another stick where they are, their name taken.
    void moveJoinsARecordingCutInTwo_data()
    {
        QTest::addColumn<QStringList>("onStick");   // pieces of X on the stick, or "other": another X
        QTest::addColumn<QStringList>("internal");  // pieces of X internal
        QTest::addColumn<bool>("newSave");          // a new recording saved internally as X first
        QTest::addColumn<QStringList>("listed");    // on the stick afterwards, in the list's order
        QTest::addColumn<int>("waiting");

        const QStringList all = Measurement::familySuffixes();
        const QStringList companions{"dwco.index", "dwco.preview", "dwco.preview.index"};
        QTest::newRow("data file on the stick, its source not removed yet")
                << QStringList{"dwco"} << all << false << QStringList{"X"} << 0;
        QTest::newRow("data file and its index on the stick, the index's source not removed yet")
                << QStringList{"dwco", "dwco.index"} << companions << false << QStringList{"X"} << 0;
        QTest::newRow("data file and its index on the stick, the rest internal")
                << QStringList{"dwco", "dwco.index"} << QStringList{"dwco.preview", "dwco.preview.index"}
                << false << QStringList{"X"} << 0;
        QTest::newRow("data file on the stick, then a new recording saved as X")
                << QStringList{"dwco"} << companions << true << QStringList{"X(1)", "X"} << 0;
        QTest::newRow("whole on both sides, the sources not removed yet")
                << all << all << false << QStringList{"X"} << 0;
        QTest::newRow("another recording X on the stick")
                << QStringList{"other"} << all << false << QStringList{"X(1)", "X"} << 0;
        QTest::newRow("the rest of a recording whose data file is on another stick")
                << QStringList{"other"} << companions << false << QStringList{"X"} << 1;
    }
    void moveJoinsARecordingCutInTwo()
    {
        QFETCH(QStringList, onStick);
        QFETCH(QStringList, internal);
        QFETCH(bool, newSave);
        QFETCH(int, waiting);
        m_root.reset();
        m_root = settingsRoot();
        QVERIFY(m_root);
        StickFolder stickFolder(*m_root);
        QVERIFY(stickFolder.ok);
        const QString internalRoot = m_root->path("/mnt/mntuser/data");
        const QString stick = m_root->path("/media/usb0p0");
        const FamilyBytes x = recordAndTake(*m_root, "X", std::vector<int16_t>(400, 5));
        const FamilyBytes other = recordAndTake(*m_root, "X", std::vector<int16_t>(30, 8));
        QVERIFY(!x.isEmpty() && !other.isEmpty());
        const bool otherOnStick = onStick == QStringList{"other"};
        QVERIFY(otherOnStick ? putFamily(stick + "/Measurements", "X", other)
                             : putFamily(stick + "/Measurements", "X", x, onStick));
        QVERIFY(putFamily(internalRoot + "/Measurements", "X", x, internal));

        FamilyBytes saved;
        if (newSave || waiting) {
            // Internal pieces keep their name: a new save never writes over them.
            const QString name = freeSaveName(kDir, "X");
            QCOMPARE(name, QStringLiteral("X(1)"));
            if (newSave) {
                saved = recordAndTake(*m_root, name, std::vector<int16_t>(60, 1));
                QVERIFY(putFamily(internalRoot + "/Measurements", name, saved));
                QVERIFY(verifyListedFamiliesWhole({"X(1)"}, 0));
            }
        }
        // Nothing damaged is listed on either side, before or after.
        QVERIFY(verifyListedFamiliesWhole(listedNames(internalRoot + "/Measurements"), 0));

        const FileCopyer::Outcome out = restartAndPlug(internalRoot, stick);
        QVERIFY(out.complete);
        QCOMPARE(out.waiting, waiting);
        QFETCH(QStringList, listed);
        QVERIFY(verifyListedFamiliesWhole(listed, 1));
        Tree expected;
        for (const QString &ext : Measurement::familySuffixes()) {
            expected["Measurements/X." + ext] = otherOnStick ? other[ext] : x[ext];
            if (otherOnStick && !waiting)
                expected["Measurements/X(1)." + ext] = x[ext];
            if (newSave)
                expected["Measurements/X(1)." + ext] = saved[ext];
        }
        QCOMPARE(treeContent(stick), expected);
        for (const QString &name : listed)
            QVERIFY(decodeFamily(*m_root, "/media/usb0p0/Measurements", name).ok);
        QStringList left = treeContent(internalRoot).keys();
        QCOMPARE(left.size(), waiting ? internal.size() : 0);
        // Plugged again: nothing changes.
        const Tree before = treeContent(internalRoot);
        QCOMPARE(restartAndPlug(internalRoot, stick).moved, 0);
        QCOMPARE(treeContent(internalRoot), before);
        QCOMPARE(treeContent(stick), expected);
    }

    // Pieces of a measurement without its data file at start: what a PC upload cut short after
    // some of its files left (the PC sends the four in any order) goes and frees the name; what
    // a cut move of an earlier version left (the last files in name order, the rest on a stick)
    // stays for that stick, as does whatever the lists show.
    void loosePiecesAtStart_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("kept");
        QTest::newRow("upload cut after the data index") << QStringList{"dwco.index"} << false;
        QTest::newRow("upload cut after the preview") << QStringList{"dwco.preview"} << false;
        QTest::newRow("upload cut after both indexes") << QStringList{"dwco.index", "dwco.preview.index"} << false;
        QTest::newRow("this version's move cut after the data file and the preview index went")
                << QStringList{"dwco.index", "dwco.preview"} << false;
        QTest::newRow("earlier move cut after the data file")
                << QStringList{"dwco.index", "dwco.preview", "dwco.preview.index"} << true;
        QTest::newRow("earlier move cut after the data index") << QStringList{"dwco.preview", "dwco.preview.index"} << true;
        QTest::newRow("earlier move cut after the preview") << QStringList{"dwco.preview.index"} << true;
        QTest::newRow("a data file alone is listed") << QStringList{"dwco"} << true;
        QTest::newRow("whole") << Measurement::familySuffixes() << true;
    }
    void loosePiecesAtStart()
    {
        QFETCH(QStringList, pieces);
        QFETCH(bool, kept);
        writeComplete("A");
        for (const QString &ext : pieces)
            QVERIFY(m_root->writeFile(kDir + "/X." + ext, "piece"));
        QCOMPARE(freeSaveName(kDir, "X"), QStringLiteral("X(1)"));

        delete managers::InternalStorageFileManger::existingInstance();
        auto *internal = managers::InternalStorageFileManger::getInstance();
        internal->exposeToQML();
        QStringList expected = QStringList{"A.dwco", "A.dwco.index", "A.dwco.preview", "A.dwco.preview.index"};
        for (const QString &ext : pieces)
            if (kept)
                expected << "X." + ext;
        expected.sort();
        QCOMPARE(files(), expected);
        QCOMPARE(freeSaveName(kDir, "X"), kept ? QStringLiteral("X(1)") : QStringLiteral("X"));
        QCOMPARE(internal->getNumberOfMeasurements(), pieces.contains("dwco") ? 2 : 1);
        delete internal;
    }

    // At start the program's own temporaries go from its measurement folder: a save's and a
    // cut copy's. The user's files, also those named like a temporary, stay.
    void staleTemporariesGoAtStart()
    {
        writeComplete("A");
        const QStringList family = files();
        QVERIFY(m_root->writeFile(kDir + "/A.dwco.tmp", "half a data file"));
        QVERIFY(m_root->writeFile(kDir + "/B.dwco.preview.tmp", "half a preview"));
        QVERIFY(m_root->writeFile(kDir + "/A.dwco.preview.index.tmp4242_7", "half a copy"));
        const QStringList users{"notes.tmp", "A.csv.tmp", "A.txt", "B.dwco.tmp.txt", "x.tmp12_3"};
        for (const QString &name : users)
            QVERIFY(m_root->writeFile(kDir + "/" + name, "the user's"));
        QVERIFY(QDir().mkpath(dir() + "/C.dwco.tmp"));

        delete managers::InternalStorageFileManger::existingInstance();
        auto *internal = managers::InternalStorageFileManger::getInstance();
        internal->exposeToQML();
        QStringList expected = family + users + QStringList{"C.dwco.tmp"};
        expected.sort(Qt::CaseInsensitive);
        QStringList left = QDir(dir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        left.sort(Qt::CaseInsensitive);
        QCOMPARE(left, expected);
        QCOMPARE(internal->getNumberOfMeasurements(), 1);
        delete internal;
    }

    // The storage manager of a storage (0 internal, 1 the stick) made anew, as at a start.
    static managers::AbstractFileManager *freshStorage(int storage)
    {
        if (storage == 0) {
            delete managers::InternalStorageFileManger::existingInstance();
            return managers::InternalStorageFileManger::getInstance();
        }
        delete managers::UsbFileManager::existingInstance();
        return managers::UsbFileManager::getInstance();
    }
    // The names the list shows, sorted, and whether each shows its method.
    static QStringList namesWithMethods(const MeasurementFileManager &list)
    {
        QStringList names;
        for (const auto &row : list.listing())
            names << row.name + ' ' + row.method;
        names.sort();
        return names;
    }
    // A hook that fails the first call of that kind on a path ending in ending with EIO; counts
    // the calls it failed.
    static void failFirst(Call call, const QString &ending, std::atomic<int> &failed)
    {
        util::FileCalls::setHook([call, ending, &failed](Call made, const std::string &path) {
            if (made != call || !QString::fromStdString(path).endsWith(ending))
                return 0;
            int none = 0;
            return failed.compare_exchange_strong(none, 1) ? EIO : 0;
        });
    }

    // One I/O error at the look at the measurement folder while the list is filled (at start,
    // at the stick's mount) is no answer "no recordings": the list lists nothing of it for now,
    // looks again by itself and at the next addition (a save, an upload), and then lists every
    // recording whole.
    void failedLookAtTheFolderIsTriedAgain_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<Call>("call");
        QTest::addColumn<bool>("added"); // the refresh: an addition, else the list's own look
        for (const bool added : {false, true}) {
            const QString then = added ? ", then a save is listed" : ", then the list looks again";
            QTest::newRow(qPrintable("internal at start, stat" + then)) << 0 << Call::Stat << added;
            QTest::newRow(qPrintable("stick at its mount, stat" + then)) << 1 << Call::Stat << added;
            QTest::newRow(qPrintable("stick at its mount, open" + then)) << 1 << Call::Open << added;
        }
    }
    void failedLookAtTheFolderIsTriedAgain()
    {
        QFETCH(int, storage);
        QFETCH(Call, call);
        QFETCH(bool, added);
        const QString device = storage == 0 ? kDir : kUsbDir;
        writeComplete("A", device);
        writeComplete("B", device);
        std::atomic<int> failed{0};
        failFirst(call, QDir::cleanPath(dir(device)), failed);
        const auto end = qScopeGuard([] { util::FileCalls::setHook({}); });
        std::unique_ptr<managers::AbstractFileManager> storageManager(freshStorage(storage));
        storageManager->exposeToQML();
        MeasurementFileManager &list = *storageManager->measurementFileManager();
        QCOMPARE(failed.load(), 1);
        QCOMPARE(list.numberOfMeasurements(), 0);
        QStringList expected{"A.dwco Start/Stop", "B.dwco Start/Stop"};
        if (added) {
            writeComplete("C", device);
            storageManager->addNewMeasurement(dir(device) + "/C.dwco");
            expected << "C.dwco Start/Stop";
        }
        QTRY_COMPARE_WITH_TIMEOUT(namesWithMethods(list), expected, 10000);
        QVERIFY(!list.fillPending());
    }

    // A recording just stored (a save, a PC's upload) whose files cannot be read at its listing
    // (one I/O error at any look at them) is shown without a method for now, never as damaged
    // ("InvalidValue"): the list reads it again and then shows it whole. Bytes read and bad
    // stay "InvalidValue" (damagedIndexFiles).
    void unreadRecordingIsReadAgain_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("file");
        const std::pair<Call, const char *> looks[] = {
            {Call::Read, "dwco.preview.index"}, {Call::Open, "dwco.preview.index"}, {Call::Stat, "dwco.preview.index"},
            {Call::Read, "dwco.preview"}, {Call::Open, "dwco.preview"}, {Call::Stat, "dwco"}};
        for (const int storage : {0, 1})
            for (const auto &look : looks)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 of REC.%3").arg(storage == 0 ? "internal" : "stick",
                                                                                 util::FileCalls::callName(look.first),
                                                                                 look.second)))
                        << storage << look.first << QString::fromLatin1(look.second);
    }
    void unreadRecordingIsReadAgain()
    {
        QFETCH(int, storage);
        QFETCH(Call, call);
        QFETCH(QString, file);
        const QString device = storage == 0 ? kDir : kUsbDir;
        writeComplete("A", device);
        std::unique_ptr<managers::AbstractFileManager> storageManager(freshStorage(storage));
        storageManager->exposeToQML();
        MeasurementFileManager &list = *storageManager->measurementFileManager();
        writeComplete("REC", device);
        std::atomic<int> failed{0};
        failFirst(call, "/REC." + file, failed);
        const auto end = qScopeGuard([] { util::FileCalls::setHook({}); });
        storageManager->addNewMeasurement(dir(device) + "/REC.dwco");
        QCOMPARE(failed.load(), 1);
        QCOMPARE(namesWithMethods(list), QStringList({"A.dwco Start/Stop", "REC.dwco "}));
        QTRY_COMPARE_WITH_TIMEOUT(namesWithMethods(list), QStringList({"A.dwco Start/Stop", "REC.dwco Start/Stop"}),
                                  10000);
        QCOMPARE(storageManager->getMeasurementAtIndex(list.indexOfMeasurement("REC"))->getMeasurementMethod(), 1);
    }

    // A storage that answers nothing but I/O errors for longer than the list's quick tries (a
    // stick bad for a while) and then answers again: the list sees it by itself and shows every
    // recording whole, be it the folder that could not be looked at or a recording's files.
    void listLooksAgainOnceTheStorageAnswersAgain_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<bool>("folder"); // the look at the folder fails, else one at REC's files
        for (const int storage : {0, 1}) {
            const char *where = storage == 0 ? "internal" : "stick";
            QTest::newRow(qPrintable(QStringLiteral("%1, the folder").arg(where))) << storage << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, a recording's files").arg(where))) << storage << false;
        }
    }
    void listLooksAgainOnceTheStorageAnswersAgain()
    {
        QFETCH(int, storage);
        QFETCH(bool, folder);
        const QString device = storage == 0 ? kDir : kUsbDir;
        writeComplete("A", device);
        // Quick tries, so that they run out soon; every look fails until more looks than they
        // are have failed.
        managers::StoredFileManager::setFirstLookAgainMs(5);
        const auto pace = qScopeGuard([] { managers::StoredFileManager::setFirstLookAgainMs(250); });
        constexpr int kFailedLooks = 10;
        std::atomic<int> failed{0};
        const QString failing = folder ? QDir::cleanPath(dir(device)) : QStringLiteral("/REC.dwco.preview");
        util::FileCalls::setHook([&failed, failing](Call made, const std::string &path) {
            if (made != Call::Stat || !QString::fromStdString(path).endsWith(failing))
                return 0;
            return failed.fetch_add(1) < kFailedLooks ? EIO : 0;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook({}); });
        if (folder)
            writeComplete("REC", device);
        std::unique_ptr<managers::AbstractFileManager> storageManager(freshStorage(storage));
        storageManager->exposeToQML();
        MeasurementFileManager &list = *storageManager->measurementFileManager();
        if (!folder) {
            writeComplete("REC", device);
            storageManager->addNewMeasurement(dir(device) + "/REC.dwco");
            QCOMPARE(namesWithMethods(list), QStringList({"A.dwco Start/Stop", "REC.dwco "}));
        } else {
            QCOMPARE(list.numberOfMeasurements(), 0);
        }
        QSignalSpy appended(&list, &MeasurementFileManager::postItemAppend);
        QSignalSpy changed(&list, &MeasurementFileManager::postDataChanged);
        const QStringList whole{"A.dwco Start/Stop", "REC.dwco Start/Stop"};
        // Look by look: a list that stops looking while something stays unknown fails here at
        // once, not at the end of a time.
        auto *timer = list.findChild<QTimer *>(QStringLiteral("lookAgain"), Qt::FindDirectChildrenOnly);
        QVERIFY(timer);
        for (int looks = 0; namesWithMethods(list) != whole; ++looks) {
            QVERIFY2(list.lookAgainScheduled(),
                     qPrintable(QStringLiteral("the list stopped looking after %1 looks, %2 of them failed: %3")
                                        .arg(looks)
                                        .arg(failed.load())
                                        .arg(namesWithMethods(list).join(QStringLiteral(", ")))));
            QVERIFY2(looks <= 4 * kFailedLooks, qPrintable(QStringLiteral("%1 looks").arg(looks)));
            QSignalSpy look(timer, &QTimer::timeout);
            // The next look comes at most the longest pace later (a fraction of a second here).
            QVERIFY2(look.wait(60000), "a scheduled look never came");
        }
        QVERIFY((folder ? appended : changed).count() > 0);
        QVERIFY2(failed.load() > kFailedLooks, qPrintable(QString::number(failed.load())));
        QVERIFY(!list.fillPending());
        QVERIFY(!list.lookAgainScheduled());
    }

    void listingFromAnotherThread()
    {
        for (int i = 0; i < 20; ++i)
            writeComplete(QString::number(i));
        MeasurementFileManager files(0);
        std::atomic<bool> stop{false};
        // A thread the sanitizer sees start and end: a pool thread's are inside Qt.
        std::thread reader([&] {
            int rows = 0;
            while (!stop)
                for (const auto &row : files.listing())
                    rows += row.name.endsWith(".dwco") ? 1 : 0;
            Q_UNUSED(rows)
        });
        for (int round = 0; round < 30; ++round) {
            files.populateMeasurements();
            files.clearList();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        stop = true;
        reader.join();
        QCOMPARE(files.numberOfMeasurements(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStoredMeasurements)
#include "tst_storedmeasurements.moc"
