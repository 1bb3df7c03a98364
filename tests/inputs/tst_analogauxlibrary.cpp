// The AUX preset library on a stick folder of a fresh device root, and its list model.
#include "CrashStates.h"
#include "OtherThread.h"
#include "TestDeviceRoot.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "inputs/AnalogAuxLibraryDataList.h"
#include "inputs/AnalogAuxLibraryDataModel.h"
#include "inputs/AnalogAuxLibraryFile.h"
#include "platform/SystemCommandRunner.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextCodec>
#include <QTranslator>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>
#include <thread>

namespace {
// The path as the program sees it. The root's readFile() and writeFile() take it as it is; Qt and
// POSIX calls need it turned into a real path by m_root->path().
const QString kLibrary = QStringLiteral("/media/usb0p0/AuxLibrary.json");

// Copies the code units in the machine's byte order and without a mark: on a little-endian machine
// "{}" becomes 7b 00 7d 00.
QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// The name goes into the JSON unescaped, so it must hold no quote or backslash. The number is
// filled in first, so that a percent sign in the name is not taken for a place marker.
QString preset(const QString &name, double maxRange = 100)
{
    return QStringLiteral(R"({"customUnit":"","maxRange":%1,"minRange":0,"name":"%2","physicalQuantity":2,"signalInputType":0})")
        .arg(maxRange)
        .arg(name);
}

// Entries are numbered from 0 in file order: libraryOf(3) holds P0, P1 and P2. libraryOf(1) is 238
// bytes long, libraryOf(400) a little over 80000.
QByteArray libraryOf(int count, const QString &prefix = QStringLiteral("P"))
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << preset(prefix + QString::number(i));
    return utf16(QStringLiteral(R"({"auxChannelList":[)") + items.join(QLatin1Char(',')) + QStringLiteral("]}"));
}

// Reads the stick's file with the program's own parser, in file order. An element without a
// readable name gives an empty string, so the number of names is still the number of elements.
QStringList namesInFile(const TestDeviceRoot &root)
{
    QStringList names;
    for (const QJsonValue &v : AnalogAuxLibraryFile::presetArray(root.readFile(kLibrary)))
        names << v.toObject().value(QLatin1String("name")).toString();
    return names;
}

// The list in memory, to be compared with namesInFile(): a save has to change both alike.
QStringList namesInList(AnalogAuxLibraryDataList &list)
{
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << list.getAnalogAuxDataItemAtIndex(i)->name;
    return names;
}

// Has the quantity, upper range and empty unit that preset() writes by default, so a saved preset
// and one already in the file differ by name.
AnalogAuxDataItem item(const QString &name)
{
    AnalogAuxDataItem i;
    i.name = name;
    i.physicalQuantity = 2;
    i.maxRange = 100;
    i.customUnit = QString("");
    return i;
}

// Writes bytes into a pipe once a reader opens it; at the end of the scope it opens the pipe
// itself when nobody did, so that the writer never waits for ever. An empty path feeds nothing.
struct PipeFeeder
{
    QString path;
    std::thread writer;
    PipeFeeder(const QString &pipe, const QByteArray &bytes)
        : path(pipe)
    {
        if (path.isEmpty())
            return;
        // Opening a pipe for writing blocks until a reader opens it, hence the thread. It captures
        // copies, so it does not depend on the caller's strings.
        writer = std::thread([pipe, bytes] {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
            if (fd < 0)
                return;
            (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
            ::close(fd);
        });
    }
    ~PipeFeeder()
    {
        if (path.isEmpty())
            return;
        // A non-blocking open for reading returns at once and frees a writer still stuck in its
        // own open; joining first could wait for ever. The descriptor stays open until after the
        // join, so the write has a reader. Nobody empties the pipe here, so the bytes must fit
        // into its buffer, as the 238 of libraryOf(1) do.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (fd >= 0)
            ::close(fd);
    }
};

// Lowers the largest file this process may write, for the duration of a scope.
struct FileSizeLimit
{
    rlimit old {};
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The signal's default action would end the test program. With it ignored, a write beyond
        // the limit fails with an error instead, which is the failure the test wants.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without privileges.
        rlimit lower = old;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};
} // namespace

// init() gives each test a new device root with an empty stick folder, a new list and a spy on its
// pop-ups. setIsUsbConnected(true) stands for the mount and is when the list reads the file, so a
// test that wants presets writes them before that call.
class TestAnalogAuxLibrary : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSignalSpy can record only arguments whose types the meta-type system knows; the tests
        // read the pop-up's type and module back from it.
        qRegisterMetaType<managers::MessageType>();
        qRegisterMetaType<managers::ModuleListCode>();
        // The runner is one object for the whole process, so the override holds for all tests here
        // until cleanupTestCase() sets it back to 0. The tests read the commands through
        // recordedCommands().
        platform::SystemCommandRunner::instance().setBackendOverride(1);
    }
    void cleanupTestCase() { platform::SystemCommandRunner::instance().setBackendOverride(0); }

    void init()
    {
        // reset() builds the new object before it drops an old one. cleanup() has already emptied
        // the pointer, so two roots do not exist side by side. The root comes before the list,
        // which works on files below it.
        m_root.reset(new TestDeviceRoot);
        QVERIFY(QDir().mkpath(m_root->path(QStringLiteral("/media/usb0p0"))));
        m_list.reset(new AnalogAuxLibraryDataList);
        m_popUps.reset(new QSignalSpy(m_list.get(), &AnalogAuxLibraryDataList::signalPopUpMessage));
    }

    void cleanup()
    {
        // The reverse of init(): the spy watches the list and the list works inside the root, so
        // the root goes last.
        m_popUps.reset();
        m_list.reset();
        m_root.reset();
    }

    // The bytes 7b 00 7d 00 are "{}" as UTF-16LE without a mark. The flag must change exactly
    // once, and the folder must show the library alone, with no temporary beside it.
    void mountWithoutFileCreatesEmptyLibrary()
    {
        QSignalSpy flag(m_list.get(), &AnalogAuxLibraryDataList::auxLibraryFlagChanged);
        m_list->setIsUsbConnected(true);
        QCOMPARE(m_root->readFile(kLibrary), QByteArray::fromHex("7b007d00"));
        QVERIFY(m_list->auxLibraryFlag());
        QCOMPARE(flag.count(), 1);
        QCOMPARE(m_list->count(), 0);
        QVERIFY(m_list->getIsUsbConnected());
        QCOMPARE(m_popUps->count(), 0);
        QCOMPARE(QDir(m_root->path(QStringLiteral("/media/usb0p0"))).entryList(QDir::Files),
                 QStringList{"AuxLibrary.json"});
    }

    // With the folder gone there is nowhere to create a library: the flag stays false, and this is
    // not reported as an error.
    void mountWithoutStickFolderLeavesFlag()
    {
        QVERIFY(QDir(m_root->path(QStringLiteral("/media/usb0p0"))).removeRecursively());
        m_list->setIsUsbConnected(true);
        QVERIFY(!m_list->auxLibraryFlag());
        QCOMPARE(m_popUps->count(), 0);
    }

    // The first report must insert three single rows, announced as rows 0, 1 and 2. The second
    // comes without a removal between them and must leave three rows, not six; the model tester
    // checks that the row signals match the contents throughout.
    void repeatedMountReportsDoNotDuplicate()
    {
        m_root->writeFile(kLibrary, libraryOf(3));
        AnalogAuxLibraryDataModel model;
        model.setList(m_list.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        m_list->setIsUsbConnected(true);
        QCOMPARE(inserted.count(), 3);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(inserted[row][1].toInt(), row);
        m_list->setIsUsbConnected(true);
        QCOMPARE(namesInList(*m_list), (QStringList{"P0", "P1", "P2"}));
        QCOMPARE(model.rowCount(), 3);
    }

    // The file comes from a stick: whatever it holds reads as presets or as none, never worse.
    void untrustedFiles_data()
    {
        // count is the number of entries the list must hold. The first... columns describe entry 0
        // and are not looked at when count is 0. damaged says whether the mount must raise a
        // pop-up.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<double>("firstMax");
        QTest::addColumn<int>("firstQuantity");
        QTest::addColumn<bool>("damaged");

        const QString one = QStringLiteral(R"({"auxChannelList":[)") + preset("Tank", 150) + "]}";
        QTest::newRow("UTF-16LE, no mark") << utf16(one) << 1 << "Tank" << 150.0 << 2 << false;
        QTest::newRow("UTF-16LE mark") << QByteArray("\xff\xfe", 2) + utf16(one) << 1 << "Tank" << 150.0 << 2 << false;
        QTest::newRow("UTF-16BE mark") << QTextCodec::codecForName("UTF-16BE")->fromUnicode(QChar(0xfeff) + one)
                                       << 1 << "Tank" << 150.0 << 2 << false;
        QTest::newRow("UTF-8 mark") << QByteArray("\xef\xbb\xbf") + one.toUtf8() << 1 << "Tank" << 150.0 << 2 << false;
        // Without a mark the bytes are taken in pairs as UTF-16, which turns this text into other
        // characters and no JSON. The library then counts as empty, not as damaged.
        QTest::newRow("UTF-8 without mark is not UTF-16") << one.toUtf8() << 0 << "" << 0.0 << 0 << false;
        QTest::newRow("empty file") << QByteArray() << 0 << "" << 0.0 << 0 << false;
        // The single byte left over is half a code unit; it must not cost the preset in front of
        // it.
        QTest::newRow("odd byte count") << utf16(one) + 'x' << 1 << "Tank" << 150.0 << 2 << false;
        QTest::newRow("not JSON") << utf16("{\"auxChannelList\":[") << 0 << "" << 0.0 << 0 << false;
        // A name repeated in an object: the last member counts.
        QTest::newRow("list named twice") << utf16(QStringLiteral(R"({"auxChannelList":[)") + preset("A") + "],"
                                                   + QStringLiteral(R"("auxChannelList":[)") + preset("B", 7) + "]}")
                                           << 1 << "B" << 7.0 << 2 << false;
        QTest::newRow("top level array") << utf16("[" + preset("A") + "]") << 0 << "" << 0.0 << 0 << false;
        QTest::newRow("list not an array") << utf16(R"({"auxChannelList":{"name":"A"}})") << 0 << "" << 0.0 << 0 << false;
        // Elements of the wrong kind still take their place as entries with default fields, so
        // three elements make three entries.
        QTest::newRow("element not an object") << utf16(R"({"auxChannelList":[7,"x",null]})") << 3 << "" << 0.0 << 0 << false;
        // A value of the wrong type gives the field's default and is not converted: the text "150"
        // leaves maxRange at 0.
        QTest::newRow("wrong types") << utf16(R"({"auxChannelList":[{"name":5,"maxRange":"150","customUnit":[],"physicalQuantity":"2","signalInputType":true}]})")
                                     << 1 << "" << 0.0 << 0 << false;
        // 2.5 is not whole, so the quantity becomes 0, while 1e308 is a valid double and is kept.
        // 1e12 does not fit into an int; here the entry only has to load in spite of it.
        QTest::newRow("numbers not whole or too large")
            << utf16(R"({"auxChannelList":[{"name":"N","maxRange":1e308,"physicalQuantity":2.5,"signalInputType":1e12}]})")
            << 1 << "N" << 1e308 << 0 << false;
        // A whole number is taken as it stands, even a negative one: reading does not check it
        // against the known quantities.
        QTest::newRow("negative whole") << utf16(R"({"auxChannelList":[{"physicalQuantity":-3}]})") << 1 << "" << 0.0 << -3 << false;
        // The only row that must raise the pop-up. Nothing of the file is taken, not even its
        // first presets.
        QTest::newRow("far larger than a library") << libraryOf(400) << 0 << "" << 0.0 << 0 << true;
    }

    void untrustedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QFETCH(QString, firstName);
        QFETCH(double, firstMax);
        QFETCH(int, firstQuantity);
        QFETCH(bool, damaged);
        m_root->writeFile(kLibrary, bytes);
        m_list->setIsUsbConnected(true);
        // True for each row, the damaged one included: the flag tells that a library is there, not
        // that it could be read.
        QVERIFY(m_list->auxLibraryFlag());
        QCOMPARE(m_list->count(), count);
        if (count > 0) {
            const AnalogAuxDataItem *first = m_list->getAnalogAuxDataItemAtIndex(0);
            QCOMPARE(first->name, firstName);
            QCOMPARE(first->maxRange, firstMax);
            QCOMPARE(first->physicalQuantity, firstQuantity);
            QVERIFY(!first->selectedAux1 && !first->selectedAux2);
        }
        QCOMPARE(m_popUps->count(), damaged ? 1 : 0);
        if (damaged)
            QCOMPARE(m_popUps->at(0).at(0).toString(), QString("Die AUX-Bibliothek ist beschädigt"));
        QCOMPARE(m_root->readFile(kLibrary), bytes); // reading never changes the file
    }

    void unreadableFileAtMount()
    {
        // A folder (or a pipe) where the file should be: reported, and nothing hangs.
        QVERIFY(QDir().mkpath(m_root->path(kLibrary)));
        m_list->setIsUsbConnected(true);
        QVERIFY(m_list->auxLibraryFlag());
        QCOMPARE(m_list->count(), 0);
        QCOMPARE(m_popUps->count(), 1);
        // In this signal argument 0 is the text, 1 the message type and 3 the module.
        QCOMPARE(m_popUps->at(0).at(1).value<managers::MessageType>(), managers::Error);
        QCOMPARE(m_popUps->at(0).at(3).value<managers::ModuleListCode>(), managers::ModuleAux);
        QCOMPARE(m_popUps->at(0).at(4).toInt(), 1);
    }

    // A link could lead off the stick and a pipe would never end: neither is read nor replaced.
    // A writer feeds the pipe, so that reading it shows as presets and not as a hang.
    void linksAndPipesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a library off the stick") << "link";
        QTest::newRow("pipe") << "pipe";
    }

    // The target lies inside the device root but outside the stick folder, so a read through the
    // link would show as one preset and a write through it as changed bytes.
    void linksAndPipesAreRefused()
    {
        QFETCH(QString, kind);
        const QString path = m_root->path(kLibrary);
        const QString elsewhere = QStringLiteral("/mnt/mntuser/elsewhere/AuxLibrary.json");
        QVERIFY(m_root->writeFile(elsewhere, libraryOf(1)));
        if (kind == "link")
            QVERIFY(QFile::link(m_root->path(elsewhere), path));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        {
            // The block ends the feeder before the checks, so its thread is joined even if nobody
            // opened the pipe. In the link row the path is empty and the feeder does nothing.
            PipeFeeder feeder(kind == "pipe" ? path : QString(), libraryOf(1));
            m_list->setIsUsbConnected(true);
        }
        QVERIFY2(m_list->count() == 0, qPrintable(QStringLiteral("the library was read through a %1").arg(kind)));
        QCOMPARE(m_popUps->count(), 1);
        QCOMPARE(m_popUps->at(0).at(0).toString(), QString("Die AUX-Bibliothek ist beschädigt"));

        m_popUps->clear();
        AnalogAuxDataItem n = item("New");
        {
            // A new feeder, because the first one's writer has ended; a save that read the pipe
            // would again find a valid library in it.
            PipeFeeder feeder(kind == "pipe" ? path : QString(), libraryOf(1));
            m_list->handleSaveAuxChannelToLibrary(n);
        }
        QCOMPARE(m_popUps->count(), 1);
        // A refused save gives the same text as a missing stick.
        QVERIFY2(m_popUps->at(0).at(0).toString() == QString("USB-Stick nicht eingesteckt. AUX DB nicht gespeichert"),
                 qPrintable(QStringLiteral("a preset was saved through a %1").arg(kind)));
        const QFileInfo info(path);
        // The save must not have put a regular file in its place: the link is still a link, and
        // the pipe still exists and is neither link nor file.
        QVERIFY(kind == "link" ? info.isSymLink() : (!info.isSymLink() && !info.isFile() && info.exists()));
        QCOMPARE(m_root->readFile(elsewhere), libraryOf(1));
    }

    // The library on each kind of stick the program takes, the file calls run as on that file
    // system (FAT through FUSE: a read through a descriptor open for writing answers zeros):
    // the mount makes the empty library and a save stores its preset, each written through the
    // file calls, where the file system's kind and a test's faults and cuts reach them.
    void libraryOnEveryKindOfStick_data()
    {
        using Mode = util::FileCalls::Mode;
        QTest::addColumn<int>("mode");
        QTest::newRow("plain folder") << int(Mode::Full);
        QTest::newRow("without RENAME_NOREPLACE or links") << int(Mode::WithoutNoReplaceOrLinks);
        QTest::newRow("FAT through FUSE") << int(Mode::FuseFat);
    }

    void libraryOnEveryKindOfStick()
    {
        QFETCH(int, mode);
        using namespace util::FileCalls;
        const QString stick = m_root->path(QStringLiteral("/media/usb0p0"));
        const std::string given = stick.toStdString() + "/";
        const std::string real = QFileInfo(stick).canonicalFilePath().toStdString() + "/";
        // The file calls may be given the path as asked for or its canonical form, and the two
        // differ when the root lies behind a symbolic link. Paths outside the stick keep the full
        // set of calls.
        setModeHook([=](const std::string &path) {
            return path.rfind(given, 0) == 0 || path.rfind(real, 0) == 0 ? Mode(mode) : Mode::Full;
        });
        QStringList written;
        // Notes writes to temporaries whose final name is the library's; the 0 it returns lets the
        // call go ahead.
        setHook([&written](Call call, const std::string &path) {
            const std::string name = path.substr(path.rfind('/') + 1);
            if (call == Call::Write && util::FileUtils::temporaryTarget(name) == "AuxLibrary.json")
                written << QString::fromStdString(name);
            return 0;
        });
        // The hooks are global and one refers to the local list of names, so they must go even
        // when a failed check leaves the function early. The guard is declared after that list and
        // therefore runs before it is destroyed.
        const auto end = qScopeGuard([] {
            setHook({});
            setModeHook({});
        });
        m_list->setIsUsbConnected(true);
        QVERIFY(m_list->auxLibraryFlag());
        QCOMPARE(m_root->readFile(kLibrary), QByteArray::fromHex("7b007d00"));
        // One write for the mount's empty library; the save below adds one more, which makes two.
        QCOMPARE(written.size(), 1);
        AnalogAuxDataItem a = item("A");
        m_list->handleSaveAuxChannelToLibrary(a);
        QCOMPARE(m_popUps->count(), 1);
        QCOMPARE(m_popUps->at(0).at(0).toString(), QString("Einstellung in AUX Datenbank gespeichert"));
        QCOMPARE(namesInFile(*m_root), QStringList{"A"});
        QCOMPARE(namesInList(*m_list), QStringList{"A"});
        QCOMPARE(written.size(), 2);
        // Hidden files are listed too, so a temporary whose name begins with a dot would show.
        QCOMPARE(QDir(stick).entryList(QDir::Files | QDir::Hidden), QStringList{"AuxLibrary.json"});
    }

    void savesNewestFirst()
    {
        m_list->setIsUsbConnected(true);
        AnalogAuxLibraryDataModel model;
        model.setList(m_list.get());
        // Created after setList(), which resets the model itself; the three resets counted below
        // then belong to the three saves.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // The runner keeps the commands of earlier tests, so the ones of this test are those after
        // this length: one sync for each save.
        const QStringList before = platform::SystemCommandRunner::instance().recordedCommands();
        for (const char *name : {"A", "B", "C"}) {
            AnalogAuxDataItem i = item(QString::fromLatin1(name));
            m_list->handleSaveAuxChannelToLibrary(i);
        }
        QCOMPARE(namesInFile(*m_root), (QStringList{"C", "B", "A"}));
        QCOMPARE(namesInList(*m_list), (QStringList{"C", "B", "A"}));
        QCOMPARE(resets.count(), 3);
        QCOMPARE(model.data(model.index(0), AnalogAuxLibraryDataModel::AuxNameRole).toString(), QString("C"));
        QCOMPARE(platform::SystemCommandRunner::instance().recordedCommands().mid(before.size()),
                 (QStringList{"/bin/sync", "/bin/sync", "/bin/sync"}));
        QCOMPARE(m_popUps->count(), 3);
        QCOMPARE(m_popUps->at(2).at(0).toString(), QString("Einstellung in AUX Datenbank gespeichert"));
        QCOMPARE(m_popUps->at(2).at(1).value<managers::MessageType>(), managers::Information);
        QCOMPARE(QDir(m_root->path(QStringLiteral("/media/usb0p0"))).entryList(QDir::Files).size(), 1);
    }

    // A preset saved into the library, cut at every file call: the library holds the presets
    // it had, readable, and the new one once the save said so; what a cut leaves besides goes
    // with the mount's removal of the library's temporaries.
    void saveCutAtEveryCallKeepsTheLibrary()
    {
        // The mount and the first save lie outside the recording, so the cuts fall only into the
        // save of B.
        m_list->setIsUsbConnected(true);
        AnalogAuxDataItem a = item("A");
        m_list->handleSaveAuxChannelToLibrary(a);
        QCOMPARE(namesInFile(*m_root), QStringList{"A"});
        const QString stick = m_root->path(QStringLiteral("/media/usb0p0"));
        CrashStates cuts({stick.toStdString()});
        cuts.record([&] {
            AnalogAuxDataItem b = item("B");
            m_list->handleSaveAuxChannelToLibrary(b);
            // Marks that the save has returned. A state cut before this point is judged with
            // answers at 0, and only there may B still be missing.
            cuts.answered();
        });
        QCOMPARE(namesInFile(*m_root), (QStringList{"B", "A"}));
        // An empty string means the state passed. Accepted are B and A at any cut, or A alone
        // before the answer; in both cases the library must be the only file, hidden ones
        // included.
        const QStringList failures = cuts.judge([&](int answers) {
            util::FileUtils::removeStaleTemporaries(stick.toStdString(),
                                                    [](const std::string &file) { return file == "AuxLibrary.json"; });
            const QStringList names = namesInFile(*m_root);
            const QStringList files = QDir(stick).entryList(QDir::Files | QDir::Hidden);
            if (files == QStringList{"AuxLibrary.json"} && (names == QStringList{"B", "A"} || (answers == 0 && names == QStringList{"A"})))
                return QString();
            return QStringLiteral("%1, presets %2").arg(files.join(' '), names.join(' '));
        });
        QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
    }

    // The library is written through a temporary of the program's own form, which the stick's
    // mount removes when a cut leaves it.
    void saveGoesThroughTheProgramsTemporary()
    {
        // Mounted before the observer is set, so the writing of the empty library is not among the
        // recorded paths.
        m_list->setIsUsbConnected(true);
        QStringList synced;
        util::FileUtils::setSyncObserver([&synced](const std::string &path) { synced << QString::fromStdString(path); });
        AnalogAuxDataItem a = item("A");
        m_list->handleSaveAuxChannelToLibrary(a);
        // The observer refers to a local variable, so it is taken away before the checks, which
        // may leave the function early.
        util::FileUtils::setSyncObserver({});
        QCOMPARE(namesInFile(*m_root), QStringList{"A"});
        QVERIFY(!synced.isEmpty());
        // The first path synced must be a temporary that belongs to the library, and it must lie
        // in the library's own folder: a rename replaces a file only within one file system.
        QCOMPARE(QString::fromStdString(util::FileUtils::temporaryTarget(QFileInfo(synced[0]).fileName().toStdString())),
                 QStringLiteral("AuxLibrary.json"));
        QCOMPARE(QFileInfo(synced[0]).path(), QFileInfo(m_root->path(kLibrary)).canonicalPath());
    }

    void limitCountsTheFile_data()
    {
        QTest::addColumn<int>("inFile");
        QTest::addColumn<int>("after");
        QTest::newRow("19 grow to 20") << 19 << 20;
        QTest::newRow("20 stay 20") << 20 << 20;
        QTest::newRow("25 written elsewhere stay 25") << 25 << 25;
    }

    // The saved preset goes first, and at 20 or more the last one falls out. With 20 in the file
    // the result is D and P0 to P18, so the last name is P(20 - 2). With 25 it is D and P0 to P23:
    // a longer library is not cut down to 20.
    void limitCountsTheFile()
    {
        QFETCH(int, inFile);
        QFETCH(int, after);
        m_root->writeFile(kLibrary, libraryOf(inFile));
        m_list->setIsUsbConnected(true);
        QCOMPARE(m_list->count(), inFile);
        AnalogAuxDataItem d = item("D");
        m_list->handleSaveAuxChannelToLibrary(d);
        const QStringList names = namesInFile(*m_root);
        QCOMPARE(names.size(), after);
        QCOMPARE(names.first(), QString("D"));
        QCOMPARE(names.at(1), QString("P0"));
        QCOMPARE(names.last(), QStringLiteral("P%1").arg(after - 2));
        QCOMPARE(namesInList(*m_list), names);
    }

    // A library written elsewhere with long names: the save's result is read by the next mount,
    // or the save is refused and the library stays as it was, readable.
    void saveNeverOutgrowsTheReader_data()
    {
        QTest::addColumn<int>("beyond"); // bytes of the save's result beyond what the reader takes
        QTest::newRow("result just fits") << 0;
        QTest::newRow("result one character too large") << 2;
    }

    void saveNeverOutgrowsTheReader()
    {
        QFETCH(int, beyond);
        // 19 presets and the one saved: the result is the file with the new preset put first.
        auto library = [](int padding, QJsonArray *presets) {
            *presets = QJsonArray();
            // Eighteen units of 1600 characters make up the bulk of the file. The nineteenth
            // preset takes the padding in its name, which sets the size to the character.
            for (int i = 0; i < 19; ++i) {
                AnalogAuxDataItem p = item(QStringLiteral("P%1").arg(i));
                if (i == 18)
                    p.name += QString(padding, QLatin1Char('x'));
                else
                    p.customUnit = QString(1600, QLatin1Char('u'));
                presets->append(AnalogAuxLibraryFile::toJson(p));
            }
            QJsonObject top;
            top.insert(QLatin1String("auxChannelList"), *presets);
            return AnalogAuxLibraryFile::encode(top);
        };
        // The size the file will have after the save, worked out with the program's own encoder by
        // putting the new preset in front.
        auto resultSize = [&library](int padding) {
            QJsonArray presets;
            library(padding, &presets);
            presets.prepend(AnalogAuxLibraryFile::toJson(item("New")));
            QJsonObject top;
            top.insert(QLatin1String("auxChannelList"), presets);
            return AnalogAuxLibraryFile::encode(top).size();
        };
        // A padding character takes two bytes in UTF-16, so the bytes still free are halved; a
        // beyond of 2 adds one character more than fits. The two checks below make sure that the
        // fixed part leaves room and that the size comes out exactly.
        const int padding = int(AnalogAuxLibraryFile::kMaxBytes - resultSize(0) + beyond) / 2;
        QVERIFY(padding > 0);
        QCOMPARE(resultSize(padding), int(AnalogAuxLibraryFile::kMaxBytes) + beyond);
        QJsonArray presets;
        const QByteArray old = library(padding, &presets);
        m_root->writeFile(kLibrary, old);
        m_list->setIsUsbConnected(true);
        QCOMPARE(m_list->count(), 19);
        // A mark is held only in the list, not in the file, so finding it again after a refused
        // save shows that the list was left alone and not read anew.
        m_list->setChannelAUX1SelectedAtIndex(3);
        m_popUps->clear();

        AnalogAuxDataItem n = item("New");
        m_list->handleSaveAuxChannelToLibrary(n);
        QCOMPARE(m_popUps->count(), 1);
        if (beyond > 0) {
            // The stick is there: the user learns that the library has no room.
            QCOMPARE(m_popUps->at(0).at(0).toString(), QString("AUX Datenbank voll. Einstellung nicht gespeichert"));
            QCOMPARE(m_popUps->at(0).at(1).value<managers::MessageType>(), managers::Error);
            QCOMPARE(m_root->readFile(kLibrary), old);
            QCOMPARE(m_list->count(), 19);
            QVERIFY(m_list->getAnalogAuxDataItemAtIndex(3)->selectedAux1);
            // In English too.
            QTranslator english;
            // The text is translated when the save reports it, so the same refused save is
            // repeated with the English catalogue installed.
            QVERIFY(english.load(QStringLiteral(QOVII_BINARY_DIR "/translations/QOVII_en.qm")));
            QCoreApplication::installTranslator(&english);
            m_popUps->clear();
            m_list->handleSaveAuxChannelToLibrary(n);
            QCoreApplication::removeTranslator(&english);
            QCOMPARE(m_popUps->count(), 1);
            QCOMPARE(m_popUps->at(0).at(0).toString(), QString("AUX database full. Setting not saved"));
            QCOMPARE(m_root->readFile(kLibrary), old);
        } else {
            QCOMPARE(m_popUps->at(0).at(0).toString(), QString("Einstellung in AUX Datenbank gespeichert"));
            // A result of exactly the limit is still stored; the limit itself is allowed.
            QCOMPARE(m_root->readFile(kLibrary).size(), int(AnalogAuxLibraryFile::kMaxBytes));
        }
        // The next mount reads what the stick holds now.
        const int held = m_list->count();
        m_popUps->clear();
        // Removal empties the list, so the mount after it has to get its entries from the file.
        // The first is P0 after a refused save and New after a stored one.
        m_list->setIsUsbConnected(false);
        m_list->setIsUsbConnected(true);
        QCOMPARE(m_popUps->count(), 0);
        QCOMPARE(m_list->count(), held);
        QCOMPARE(m_list->getAnalogAuxDataItemAtIndex(0)->name, beyond > 0 ? QString("P0") : QString("New"));
    }

    // A preset written elsewhere that names a member twice: read as its last member says, and
    // the next save keeps every preset of the file.
    void repeatedNameKeepsTheLibrary()
    {
        QString first = preset("Old");
        // Inserted before the closing brace, so the object names "Old" and then "Tank", and 100
        // and then 150. The later values must win.
        first.insert(first.size() - 1, QStringLiteral(R"(,"name":"Tank","maxRange":150)"));
        m_root->writeFile(kLibrary, utf16(QStringLiteral(R"({"auxChannelList":[)") + first + ","
                                          + preset("P1") + "," + preset("P2") + "]}"));
        m_list->setIsUsbConnected(true);
        QCOMPARE(namesInList(*m_list), (QStringList{"Tank", "P1", "P2"}));
        QCOMPARE(m_list->getAnalogAuxDataItemAtIndex(0)->maxRange, 150.0);
        AnalogAuxDataItem a = item("A");
        m_list->handleSaveAuxChannelToLibrary(a);
        // The save writes the file anew from what it read, so the preset must come back as Tank
        // and must not be lost.
        QCOMPARE(namesInFile(*m_root), (QStringList{"A", "Tank", "P1", "P2"}));
        QCOMPARE(namesInList(*m_list), (QStringList{"A", "Tank", "P1", "P2"}));
        QCOMPARE(m_popUps->count(), 1);
        QCOMPARE(m_popUps->at(0).at(0).toString(), QString("Einstellung in AUX Datenbank gespeichert"));
    }

    // A file without text is an empty library, as {} is.
    void savingIntoAnEmptyFile()
    {
        m_root->writeFile(kLibrary, QByteArray());
        m_list->setIsUsbConnected(true);
        AnalogAuxDataItem a = item("A");
        m_list->handleSaveAuxChannelToLibrary(a);
        QCOMPARE(namesInFile(*m_root), QStringList{"A"});
        // The one pop-up is the save's: the mount of the empty file reported nothing.
        QCOMPARE(m_popUps->count(), 1);
    }

    void failedSavesChangeNothing_data()
    {
        // "missing", "large", "write" and "utf8" choose a preparation in the test; any other value
        // is itself the text put into the file.
        QTest::addColumn<QString>("how");
        QTest::newRow("no file") << "missing";
        QTest::newRow("file far too large") << "large";
        QTest::newRow("write fails") << "write";
        // Presets the program cannot read are not replaced by the one it saves.
        QTest::newRow("no JSON") << "{broken";
        QTest::newRow("UTF-8 without a mark") << "utf8";
        QTest::newRow("not an object") << "[]";
        QTest::newRow("list not an array") << R"({"auxChannelList":{"name":"A"}})";
    }

    void failedSavesChangeNothing()
    {
        QFETCH(QString, how);
        // Two good presets are mounted first and the file is changed afterwards. The list knows
        // nothing of the change, so the save has to find it when it reads the file again.
        m_root->writeFile(kLibrary, libraryOf(2));
        m_list->setIsUsbConnected(true);
        m_list->setChannelAUX1SelectedAtIndex(1);
        QByteArray old = libraryOf(2);
        if (how == "missing") {
            QVERIFY(QFile::remove(m_root->path(kLibrary)));
            // Comparing with empty bytes at the end then means that the save made no new file.
            old.clear();
        } else if (how == "large") {
            old = libraryOf(400);
            m_root->writeFile(kLibrary, old);
        } else if (how == "utf8") {
            // The same two presets as UTF-8 without a mark: sound JSON, but not in a form the
            // reader accepts.
            old = QString::fromUtf16(reinterpret_cast<const ushort *>(libraryOf(2).constData()), libraryOf(2).size() / 2)
                      .toUtf8();
            m_root->writeFile(kLibrary, old);
        } else if (how != "write") {
            old = utf16(how);
            m_root->writeFile(kLibrary, old);
        }
        m_popUps->clear();
        const int commands = platform::SystemCommandRunner::instance().recordedCommands().size();
        AnalogAuxLibraryDataModel model;
        model.setList(m_list.get());
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        AnalogAuxDataItem n = item("New");
        {
            // Sixteen bytes are fewer than any result of this save. The limit covers the whole
            // process, so it ends with the block, before the checks; the other rows set none.
            std::unique_ptr<FileSizeLimit> limit(how == "write" ? new FileSizeLimit(16) : nullptr);
            m_list->handleSaveAuxChannelToLibrary(n);
        }
        QCOMPARE(m_popUps->count(), 1);
        QCOMPARE(m_popUps->at(0).at(0).toString(), QString("USB-Stick nicht eingesteckt. AUX DB nicht gespeichert"));
        QCOMPARE(m_popUps->at(0).at(1).value<managers::MessageType>(), managers::Error);
        QCOMPARE(m_root->readFile(kLibrary), old);
        QCOMPARE(namesInList(*m_list), (QStringList{"P0", "P1"}));
        // The kept mark and the missing reset together show that the list was not rebuilt after
        // the failure.
        QVERIFY(m_list->getAnalogAuxDataItemAtIndex(1)->selectedAux1);
        QCOMPARE(resets.count(), 0);
        // No sync may follow a save that wrote nothing.
        QCOMPARE(platform::SystemCommandRunner::instance().recordedCommands().size(), commands);
        // None in the row without a file and one otherwise; a second file would be a temporary
        // left behind.
        QVERIFY(QDir(m_root->path(QStringLiteral("/media/usb0p0"))).entryList(QDir::Files).size() <= 1);
    }

    void removalEmptiesInOrder()
    {
        m_root->writeFile(kLibrary, libraryOf(2));
        m_list->setIsUsbConnected(true);
        QStringList order;
        // Reads the list while the signal is being sent, which shows the state a receiver finds:
        // the entries must already be gone when the flag changes, and the exit signal comes after
        // that.
        connect(m_list.get(), &AnalogAuxLibraryDataList::auxLibraryFlagChanged, this,
                [&] { order << QStringLiteral("flag %1 count %2").arg(m_list->auxLibraryFlag()).arg(m_list->count()); });
        connect(m_list.get(), &AnalogAuxLibraryDataList::usbRemovedExitScreen, this, [&] { order << "exit"; });
        AnalogAuxLibraryDataModel model;
        model.setList(m_list.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_list->setIsUsbConnected(false);
        QCOMPARE(order, (QStringList{"flag 0 count 0", "exit"}));
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0), 0).isValid());
        m_list->setIsUsbConnected(false);
        // A repeated removal report sends the exit signal again, although nothing is left to
        // empty.
        QCOMPARE(order.count(QStringLiteral("exit")), 2);
    }

    void marks()
    {
        m_root->writeFile(kLibrary, libraryOf(4));
        m_list->setIsUsbConnected(true);
        AnalogAuxDataItem untouched = item("mine");
        // With no mark set the call returns false and must not touch the caller's item.
        QVERIFY(!m_list->getSelectedChannelAUX2(untouched));
        QCOMPARE(untouched.name, QString("mine"));

        m_list->setChannelAUX1SelectedAtIndex(2);
        m_list->setChannelAUX2SelectedAtIndex(2);
        // AUX1 has one mark, so this moves it from P2 to P0. The AUX2 mark stays on P2; until now
        // both lay on the same entry.
        m_list->setChannelAUX1SelectedAtIndex(0);
        AnalogAuxDataItem one, two;
        QVERIFY(m_list->getSelectedChannelAUX1(one));
        QVERIFY(m_list->getSelectedChannelAUX2(two));
        QCOMPARE(one.name, QString("P0"));
        QCOMPARE(two.name, QString("P2"));
        QVERIFY(two.selectedAux2 && !two.selectedAux1);

        // Out of range: nothing moves, nothing is announced, nothing is read.
        QSignalSpy changed(m_list.get(), &AnalogAuxLibraryDataList::postDataChanged);
        // With four entries the valid indexes are 0 to 3, so 4 is the first one past the end.
        for (int bad : {-1, 4, 1000}) {
            m_list->setChannelAUX1SelectedAtIndex(bad);
            m_list->setChannelAUX2SelectedAtIndex(bad);
            QVERIFY(!m_list->getAnalogAuxDataItemAtIndex(bad));
            QCOMPARE(m_list->getRangeAtndex(bad), QString());
            QCOMPARE(m_list->getUnitTextAtIndex(bad), QString());
            QCOMPARE(m_list->getSignalInputTextAtIndex(bad), QString());
        }
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_list->getSelectedChannelAUX1(one));
        QCOMPARE(one.name, QString("P0"));

        // Marks move with their entries when a preset is saved in front of them.
        AnalogAuxDataItem n = item("New");
        // The new preset takes index 0 and pushes P0 to 1 and P2 to 3. A mark kept as a mere index
        // would now point to the wrong entry.
        m_list->handleSaveAuxChannelToLibrary(n);
        QVERIFY(m_list->getSelectedChannelAUX1(one));
        QVERIFY(m_list->getSelectedChannelAUX2(two));
        QCOMPARE(one.name, QString("P0"));
        QCOMPARE(two.name, QString("P2"));
    }

    void callsFromOtherThreadsRunOnTheOwner()
    {
        m_root->writeFile(kLibrary, libraryOf(3));
        m_list->setIsUsbConnected(true);
        QThread *ranOn = nullptr;
        // The direct connection runs the lambda on the thread that sends the signal. A queued one
        // would run it on the test's thread in any case and prove nothing.
        connect(m_list.get(), &AnalogAuxLibraryDataList::postDataChanged, this,
                [&] { ranOn = QThread::currentThread(); }, Qt::DirectConnection);
        bool found = false;
        AnalogAuxDataItem got;
        // The second call must already see the mark the first one set, so the change may not still
        // be waiting when the setter returns.
        qovii::test::runOnAnotherThread([&] {
            m_list->setChannelAUX2SelectedAtIndex(1);
            found = m_list->getSelectedChannelAUX2(got);
        });
        QTRY_VERIFY(ranOn != nullptr);
        QVERIFY(found);
        QCOMPARE(ranOn, QThread::currentThread());
        QCOMPARE(got.name, QString("P1"));
    }

    void texts()
    {
        m_root->writeFile(kLibrary, utf16(R"({"auxChannelList":[{"customUnit":"m","maxRange":99.6,"minRange":-0.4,"name":"Level","physicalQuantity":1,"signalInputType":2},)"
                                          R"({"customUnit":"m","maxRange":150,"minRange":0,"name":"Temp","physicalQuantity":3,"signalInputType":1}]})"));
        m_list->setIsUsbConnected(true);
        AnalogAuxLibraryDataModel model;
        model.setList(m_list.get());
        // -0.4 shows as 0, never as "-0".
        const QVariantList first{"Level", "0 ... 10 V", "m", "0 ... 100", false, false, "m"};
        // Here role 2 shows the quantity's unit, °C, although the file also gives "m"; role 6
        // still returns that text as stored.
        const QVariantList second{"Temp", "4 ... 20 mA", "°C", "0 ... 150", false, false, "m"};
        for (int role = 0; role <= 6; ++role) {
            QCOMPARE(model.data(model.index(0), role), first[role]);
            QCOMPARE(model.data(model.index(1), role), second[role]);
        }
        // The first role past the last and, below, the first row past the end: both must give an
        // invalid value.
        QVERIFY(!model.data(model.index(0), 7).isValid());
        QVERIFY(!model.data(model.index(2), 0).isValid());
        QCOMPARE(model.roleNames().value(4), QByteArray("isSelectedAux1"));
        QCOMPARE(model.flags(model.index(0)), Qt::ItemIsEditable);
    }

    void modelFollowsOneList()
    {
        AnalogAuxLibraryDataModel model;
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0), 0).isValid());
        m_root->writeFile(kLibrary, libraryOf(3));
        m_list->setIsUsbConnected(true);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setList(m_list.get());
        // Setting the same list again resets the model once more but must not connect to the list
        // a second time; the single dataChanged below shows that.
        model.setList(m_list.get());
        QCOMPARE(resets.count(), 2);
        QCOMPARE(model.rowCount(), 3);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        m_list->setChannelAUX1SelectedAtIndex(2);
        QCOMPARE(changed.count(), 1); // one connection, not two
        QCOMPARE(changed[0][0].toModelIndex().row(), 0);
        // A mark may leave any other row, so the change covers rows 0 to 2 and not only the row
        // set, limited to the two mark roles 4 and 5.
        QCOMPARE(changed[0][1].toModelIndex().row(), 2);
        QCOMPARE(changed[0][2].value<QVector<int>>(), (QVector<int>{4, 5}));
        // Declared after the model and so destroyed before it: at the end of this test the model
        // outlives its list.
        AnalogAuxLibraryDataList other;
        model.setList(&other);
        m_list->setChannelAUX1SelectedAtIndex(1);
        // Still 1: after the switch the model no longer hears the first list, whose mark has just
        // been moved.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

private:
    // Members are destroyed in reverse order, so even without cleanup() the spy goes first, then
    // the list, then the root.
    std::unique_ptr<TestDeviceRoot> m_root;
    std::unique_ptr<AnalogAuxLibraryDataList> m_list;
    std::unique_ptr<QSignalSpy> m_popUps;
};

// An application object is needed here: a test installs a translator, and the calls from another
// thread need the owner's event loop.
QTEST_MAIN(TestAnalogAuxLibrary)
#include "tst_analogauxlibrary.moc"
