#include "TestDeviceRoot.h"
#include "../measurement/StoredFamily.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementFileManager.h"
#include "platform/SimulatedSticks.h"
#include "platform/SystemCommandRunner.h"
#include "storage/FileCopyer.h"
#include "storage/HandleMoveFilesToUSB.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/UdevManager.h"
#include "storage/UpdateManager.h"
#include "storage/UsbFileManager.h"
#include "storage/UsbManager.h"
#include "Util/Common/FileUtils.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>

#include <cstdio>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <sys/mount.h>

using namespace managers;
using platform::SimulatedSticks;

namespace {
const QString kMount = QStringLiteral("/media/usb0p0");
const QString kFlags = QStringLiteral(" nosuid,nodev,noexec");

// A udev that cannot be opened.
class NoUdev : public platform::BlockDeviceSource
{
public:
    bool open() override { return false; }
    std::optional<platform::BlockDeviceEvent> receive() override { return std::nullopt; }
    QVector<platform::BlockDevice> disks() override { return {}; }
    QVector<platform::BlockDevice> partitions(const platform::BlockDevice &) override { return {}; }
    QString watchDirectory() const override { return QString(); }
};
} // namespace

// Stick detection, mounting, the stick state, formatting and moving the stored files, over the
// simulated sticks and their simulated mounts.
namespace {

// Holds the move on its thread at its first sync of a path that contains at, until released. A
// failing check lets it go: the destructor releases it and waits for the move's end.
class HeldMove
{
public:
    explicit HeldMove(const QString &at)
    {
        util::FileUtils::setSyncObserver([this, at](const std::string &path) {
            if (QThread::currentThread()->objectName() == QLatin1String(HandleMoveFilesToUSB::kThreadName)
                && QString::fromStdString(path).contains(at) && m_first.exchange(false)) {
                m_reached.release();
                m_goOn.acquire();
            }
        });
    }
    ~HeldMove()
    {
        release();
        (void)QTest::qWaitFor([] { return !HandleMoveFilesToUSB::getInstance()->moveRunning(); }, 30000);
        util::FileUtils::setSyncObserver({});
    }
    HeldMove(const HeldMove &) = delete;
    HeldMove &operator=(const HeldMove &) = delete;

    bool reached() { return QTest::qWaitFor([this] { return m_reached.tryAcquire(); }, 30000); }
    void release()
    {
        if (!m_released.exchange(true))
            m_goOn.release();
    }

private:
    QSemaphore m_reached;
    QSemaphore m_goOn;
    std::atomic_bool m_first{true};
    std::atomic_bool m_released{false};
};

} // namespace

class TestUsbStick : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void plugAndPull_data();
    void plugAndPull();
    void stickPresentAtStartIsMounted();
    void changeEventDoesNothing();
    void moveEventRemountsOnItsNewPort();
    void libudevEnumeratesDisksOnly();
    void unlabelledPartitionIsNotMounted();
    void withoutUdevTheProgramGoesOn();
    void staleMountIsClearedAtStart();
    void everyStateWriteIsReported();
    void moveNumbersClashes_data();
    void moveNumbersClashes();
    void moveNeverReplacesAFileThatCameAfterItsCheck_data();
    void moveNeverReplacesAFileThatCameAfterItsCheck();
    void moveNeverGoesThroughALinkOnTheStick_data();
    void moveNeverGoesThroughALinkOnTheStick();
    void plugInMovesFilesWithProgress();
    void moveWaitsForTheRecording();
    void uploadUnderWayStaysInternal();
    void cutShortSaveOnTheStickIsRepairedAtMount();
    void cutShortWritesLeaveNothingAfterTheMount();
    void mountRepairsNothingThroughALink();
    void failedMoveKeepsTheFilesListed();
    void nothingToMoveShowsNothing();
    void stickPulledMidMoveIsNoSuccess();
    void endStopsTheMoveAfterItsFile();
    void movedFilesLeaveTheInternalListAsTheyGo();
    void fileReplacedDuringItsCopyStays();
    void moveNeverReplacesAFileItDidNotCopy_data();
    void moveNeverReplacesAFileItDidNotCopy();
    void formatting_data();
    void formatting();

private:
    UdevManager *startUdev();
    void plug(const QString &name, const QString &port = QString::fromLatin1(SimulatedSticks::kDefaultPort))
    {
        QCOMPARE(SimulatedSticks::command({"plug", name, port}), QStringLiteral("ok"));
    }
    // Starts the detection and plugs stick S.
    void plugStick()
    {
        UdevManager *udev = startUdev();
        SimulatedSticks::instance().plug(QStringLiteral("S"));
        drain(udev);
    }
    // Handles every queued event.
    void drain(UdevManager *udev)
    {
        for (int i = 0; i < 5; ++i)
            udev->onDiskChanged();
    }
    QStringList linesStarting(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : platform::SystemCommandRunner::instance().recordedCommands())
            if (line.startsWith(prefix))
                out << line;
        return out;
    }
    void write(const QString &devicePath) { QVERIFY(m_root->writeFile(devicePath, "x")); }
    void writeInternalMeasurement(const QString &name)
    {
        for (const QString &s : Measurement::familySuffixes())
            write("/mnt/mntuser/data/Measurements/" + name + "." + s);
    }
    // Starts the detection, plugs stick S and waits for the move it starts to end with that
    // status; the pop-ups of the move, nothing when it did not end so.
    QList<QList<QVariant>> plugAndAwaitMove(bool status)
    {
        UdevManager *udev = startUdev();
        HandleMoveFilesToUSB *move = HandleMoveFilesToUSB::getInstance();
        QSignalSpy messages(move, &HandleMoveFilesToUSB::signalPopUpMessage);
        QSignalSpy finished(move, &HandleMoveFilesToUSB::moveFinished);
        SimulatedSticks::instance().plug(QStringLiteral("S"));
        drain(udev);
        if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000)
            || finished.at(0).at(0).toBool() != status)
            return {};
        return messages;
    }
    QStringList files(const QString &devicePath) const
    {
        return QDir(m_root->path(devicePath)).entryList(QDir::Files, QDir::Name);
    }

    TestDeviceRoot *m_root = nullptr;
};

void TestUsbStick::initTestCase()
{
    platform::SystemCommandRunner::instance().setBackendOverride(1);
}

void TestUsbStick::init()
{
    m_root = new TestDeviceRoot;
    SimulatedSticks::instance().reset();
    platform::SystemCommandRunner::instance().clearScriptedResults();
    for (const char *folder : {"/mnt/mntuser/data/Measurements", "/mnt/mntuser/data/Templates",
                               "/mnt/mntuser/data/Media", "/media"})
        QVERIFY(QDir().mkpath(m_root->path(QString::fromLatin1(folder))));
}

void TestUsbStick::cleanup()
{
    // The detection first: it tells the stick manager that its stick goes.
    delete UdevManager::existingInstance();
    HandleMoveFilesToUSB *move = HandleMoveFilesToUSB::existingInstance();
    if (move)
        QTRY_VERIFY_WITH_TIMEOUT(!move->moveRunning(), 30000);
    delete UsbManager::existingInstance();
    delete move;
    delete UsbFileManager::existingInstance();
    delete InternalStorageFileManger::existingInstance();
    delete UpdateManager::existingInstance();
    SimulatedSticks::instance().reset();
    delete m_root;
    m_root = nullptr;
}

UdevManager *TestUsbStick::startUdev()
{
    UdevManager *udev = UdevManager::getInstance();
    udev->initialize();
    udev->start();
    return udev;
}

void TestUsbStick::plugAndPull_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("table"); // sticks/S.json, empty: none
    QTest::addColumn<QStringList>("mounted");
    QTest::addColumn<bool>("connected");

    const QString port2 = QString::fromLatin1(SimulatedSticks::kDefaultPort);
    QTest::newRow("one vfat partition, first port of bus 2")
        << port2 << QByteArray() << QStringList{"/dev/sda1"} << true;
    QTest::newRow("first port of bus 1") << "usb1/1-1/1-1" << QByteArray() << QStringList{"/dev/sda1"} << true;
    QTest::newRow("behind a hub on port 1")
        << "usb1/1-1/1-1.3" << QByteArray() << QStringList{"/dev/sda1"} << true;
    QTest::newRow("third port") << "usb1/1-2/1-2" << QByteArray() << QStringList() << false;
    QTest::newRow("no partition table")
        << port2 << QByteArray(R"({"partitions": []})") << QStringList() << false;
    QTest::newRow("two file systems stack")
        << port2 << QByteArray(R"({"partitions": [{"number": 1, "fs": "vfat"}, {"number": 2, "fs": "exfat"}]})")
        << QStringList{"/dev/sda1", "/dev/sda2"} << true;
    QTest::newRow("last partition without file system")
        << port2 << QByteArray(R"({"partitions": [{"number": 1, "fs": "vfat"}, {"number": 2}]})")
        << QStringList{"/dev/sda1"} << false;
}

void TestUsbStick::plugAndPull()
{
    QFETCH(QString, port);
    QFETCH(QByteArray, table);
    QFETCH(QStringList, mounted);
    QFETCH(bool, connected);
    if (!table.isEmpty())
        QVERIFY(m_root->writeFile("/sticks/S.json", table));
    UdevManager *udev = startUdev();
    UsbManager *usb = UsbManager::getInstance();
    QSignalSpy connections(usb, &UsbManager::usbConnection);
    QSignalSpy checked(udev, &UdevManager::storagesChecked);

    plug(QStringLiteral("S"), port);
    drain(udev);
    QVERIFY(!checked.isEmpty());
    QCOMPARE(SimulatedSticks::instance().mountsAt(kMount), mounted);
    QCOMPARE(usb->usbConnected(), connected);
    QCOMPARE(connections.count(), connected ? 1 : 0);
    // Every mount without set-user-id programs, device nodes or program execution.
    QStringList expected;
    for (const QString &source : mounted)
        expected << QStringLiteral("mount(2) %1 %2 %3%4")
                        .arg(source, kMount, source.endsWith('2') ? "exfat" : "vfat", kFlags);
    QCOMPARE(linesStarting("mount(2)"), expected);
    if (connected)
        QCOMPARE(QFileInfo(m_root->path(kMount)).canonicalFilePath(),
                 QFileInfo(m_root->path("/sticks/S" + QString(mounted.size() > 1 ? "-p2" : ""))).canonicalFilePath());

    QCOMPARE(SimulatedSticks::command({"pull", "S"}), QStringLiteral("ok"));
    drain(udev);
    QVERIFY(SimulatedSticks::instance().mountsAt(kMount).isEmpty());
    QCOMPARE(linesStarting("umount2(2)").size(), mounted.size());
    QVERIFY(!usb->usbConnected());
    QVERIFY(!QFileInfo(m_root->path(kMount)).isSymLink());
    QVERIFY(udev->mountedPartitions().isEmpty());
}

void TestUsbStick::stickPresentAtStartIsMounted()
{
    QVERIFY(m_root->writeFile("/run/cm33-scenario.json", R"({"sticks": ["Early"]})"));
    write("/sticks/Early/Media/Bild.png");
    write("/mnt/mntuser/data/Media/Neu.png");
    startUdev();
    QCOMPARE(SimulatedSticks::instance().mountsAt(kMount), QStringList{"/dev/sda1"});
    QVERIFY(UsbManager::getInstance()->usbConnected());
    QTRY_COMPARE_WITH_TIMEOUT(files("/sticks/Early/Media"), (QStringList{"Bild.png", "Neu.png"}), 30000);
}

void TestUsbStick::changeEventDoesNothing()
{
    UdevManager *udev = startUdev();
    plug("S");
    drain(udev);
    QSignalSpy connections(UsbManager::getInstance(), &UsbManager::usbConnection);
    QCOMPARE(SimulatedSticks::command({"change", "S"}), QStringLiteral("ok"));
    drain(udev);
    QCOMPARE(linesStarting("mount(2)").size(), 1);
    QVERIFY(linesStarting("umount2(2)").isEmpty());
    QCOMPARE(connections.count(), 0);
    QVERIFY(UsbManager::getInstance()->usbConnected());
}

void TestUsbStick::moveEventRemountsOnItsNewPort()
{
    UdevManager *udev = startUdev();
    plug("S");
    drain(udev);
    // To port 1: off and on again.
    QCOMPARE(SimulatedSticks::instance().move("S", "usb1/1-1/1-1"), QString());
    drain(udev);
    QCOMPARE(linesStarting("umount2(2)").size(), 1);
    QCOMPARE(SimulatedSticks::instance().mountsAt(kMount), QStringList{"/dev/sda1"});
    QVERIFY(UsbManager::getInstance()->usbConnected());
}

void TestUsbStick::libudevEnumeratesDisksOnly()
{
    // Reads this machine's block devices; mounts nothing.
    platform::LibudevBlockDeviceSource source;
    if (!source.open())
        QSKIP("no udev here");
    for (const platform::BlockDevice &disk : source.disks()) {
        QCOMPARE(disk.property("DEVTYPE"), QStringLiteral("disk"));
        for (const platform::BlockDevice &partition : source.partitions(disk))
            QCOMPARE(partition.property("DEVTYPE"), QStringLiteral("partition"));
    }
    source.receive(); // returns at once with or without an event
}

void TestUsbStick::unlabelledPartitionIsNotMounted()
{
    QVERIFY(m_root->writeFile("/sticks/S.json", R"({"partitions": [{"fs": "vfat"}]})"));
    UdevManager *udev = startUdev();
    plug("S");
    QElapsedTimer timer;
    timer.start();
    drain(udev);
    // Twenty attempts 100 ms apart, then given up.
    QVERIFY(timer.elapsed() >= 1800);
    QVERIFY(linesStarting("mount(2)").isEmpty());
    QVERIFY(!UsbManager::getInstance()->usbConnected());
}

void TestUsbStick::withoutUdevTheProgramGoesOn()
{
    PopUpManager *popUps = PopUpManager::getInstance();
    UdevManager *udev = UdevManager::getInstance();
    udev->setBackends(std::make_unique<NoUdev>(), platform::MountBackend::create());
    udev->initialize();
    udev->start();
    QVERIFY(!udev->udevAvailable());
    QCOMPARE(popUps->shownModule(), ModuleStorage);
    QCOMPARE(popUps->shownErrorCode(), int(UdevManager::NoUdevCode));
    QSignalSpy checked(udev, &UdevManager::storagesChecked);
    udev->onDiskChanged();
    QCOMPARE(checked.count(), 1);
    delete popUps;
}

void TestUsbStick::staleMountIsClearedAtStart()
{
    QVERIFY(QDir().mkpath(m_root->path("/sticks/Old")));
    QVERIFY(QFile::link(m_root->path("/sticks/Old"), m_root->path(kMount)));
    startUdev();
    QVERIFY(!QFileInfo(m_root->path(kMount)).isSymLink());
    QCOMPARE(linesStarting("umount2(2)").value(0), QStringLiteral("umount2(2) /media/usb0p0 force"));
    QVERIFY(QFileInfo::exists(m_root->path("/sticks/Old")));
}

void TestUsbStick::everyStateWriteIsReported()
{
    UsbManager *usb = UsbManager::getInstance();
    QStringList order;
    connect(usb, &UsbManager::usbRemoved, this, [&] { order << "removed"; });
    connect(usb, &UsbManager::usbConnection, this, [&](bool c) { order << (c ? "connection 1" : "connection 0"); });
    connect(usb, &UsbManager::usbConnectedChanged, this, [&] { order << "changed"; });
    usb->setUsbConnected(true);
    usb->setUsbConnected(false);
    usb->setUsbConnected(false);
    QCOMPARE(order, (QStringList{"connection 1", "changed", "removed", "connection 0", "changed",
                                 "removed", "connection 0", "changed"}));
}

void TestUsbStick::moveNumbersClashes_data()
{
    QTest::addColumn<QStringList>("internal");
    QTest::addColumn<QStringList>("onStick");
    QTest::addColumn<QStringList>("family");
    QTest::addColumn<QStringList>("expected");

    const QStringList suffixes = Measurement::familySuffixes();
    QStringList family;
    QStringList familyMoved;
    for (const QString &s : suffixes) {
        family << "Test." + s;
        familyMoved << "Test(1)." + s;
    }
    QStringList stickHasData{"Test.dwco"};
    QStringList arrived = familyMoved + stickHasData;
    arrived.sort(Qt::CaseInsensitive);
    QTest::newRow("Bild.png after Bild.png and Bild(1).png")
        << QStringList{"Bild.png"} << QStringList{"Bild.png", "Bild(1).png"} << QStringList()
        << QStringList{"Bild(1).png", "Bild(2).png", "Bild.png"};
    QTest::newRow("number after the first dot") << QStringList{"a.b.c"} << QStringList{"a.b.c"}
                                                << QStringList() << QStringList{"a(1).b.c", "a.b.c"};
    QTest::newRow("no dot") << QStringList{"README"} << QStringList{"README"} << QStringList()
                            << QStringList{"README", "README(1)"};
    QTest::newRow("no clash") << QStringList{"x.png"} << QStringList() << QStringList()
                              << QStringList{"x.png"};
    QTest::newRow("a measurement family keeps one number")
        << family << stickHasData << suffixes << arrived;
    // A move cut after the copy was in place and before the source went, under the file's own
    // name or the number its name got then.
    QTest::newRow("the same bytes there already") << QStringList{"same:Bild.png"}
                                                  << QStringList{"same:Bild.png"} << QStringList()
                                                  << QStringList{"Bild.png"};
    QTest::newRow("the same bytes there already under a number")
        << QStringList{"same:Bild.png"} << QStringList{"Bild.png", "same:Bild(1).png"} << QStringList()
        << QStringList{"Bild(1).png", "Bild.png"};
    QTest::newRow("the same bytes there already under the second number")
        << QStringList{"same:a.b.c"} << QStringList{"a.b.c", "a(1).b.c", "same:a(2).b.c"} << QStringList()
        << QStringList{"a(1).b.c", "a(2).b.c", "a.b.c"};
}

void TestUsbStick::moveNumbersClashes()
{
    QFETCH(QStringList, internal);
    QFETCH(QStringList, onStick);
    QFETCH(QStringList, family);
    // Files on the stick differ from the internal ones unless marked "same:".
    const auto place = [this](const QString &folder, const QString &name, const QByteArray &other) {
        const bool same = name.startsWith("same:");
        QVERIFY(m_root->writeFile(folder + name.mid(same ? 5 : 0), same ? "x" : other));
    };
    for (const QString &name : internal)
        place("/mnt/mntuser/data/Media/", name, "x");
    QVERIFY(QDir().mkpath(m_root->path("/stick")));
    for (const QString &name : onStick)
        place("/stick/Media/", name, "on the stick");
    const FileCopyer::Outcome outcome = FileCopyer::moveFolder(
            m_root->path("/mnt/mntuser/data/Media"), m_root->path("/stick/Media"), !family.isEmpty());
    QVERIFY(outcome.complete);
    QCOMPARE(outcome.moved, family.isEmpty() ? internal.size() : 1);
    QStringList got = files("/stick/Media");
    got.sort(Qt::CaseInsensitive);
    QFETCH(QStringList, expected);
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(got, expected);
    QVERIFY(files("/mnt/mntuser/data/Media").isEmpty());
}

void TestUsbStick::moveNeverReplacesAFileThatCameAfterItsCheck_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("internal");
    QTest::addColumn<QString>("target");   // another's file comes there after the move's check
    QTest::addColumn<QString>("failing");  // a removal of the take-back that fails
    QTest::addColumn<QStringList>("expected"); // the stick's files afterwards, "<name>:<bytes>"
    QTest::addColumn<bool>("complete");
    const QStringList recording{"M1.dwco", "M1.dwco.index", "M1.dwco.preview", "M1.dwco.preview.index"};
    QTest::newRow("picture: the next number") << "Media" << QStringList{"Bild.png"} << "Bild.png" << ""
                                              << QStringList{"Bild(1).png:x", "Bild.png:another's"} << true;
    QTest::newRow("recording: taken back, stays internal")
            << "Measurements" << recording << "M1.dwco" << "" << QStringList{"M1.dwco:another's"} << true;
    QTest::newRow("recording: a piece that cannot be taken back fails the move")
            << "Measurements" << recording << "M1.dwco" << "M1.dwco.index"
            << QStringList{"M1.dwco:another's", "M1.dwco.index:x"} << false;
}

// Another writer (outside the name rule) puts a file at the move's target between the move's
// check of the name and its rename: the rename never replaces it. A picture takes the next
// number; a recording's pieces already on the stick are taken back and it stays internal, and a
// take-back that cannot remove one fails the move.
void TestUsbStick::moveNeverReplacesAFileThatCameAfterItsCheck()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, internal);
    QFETCH(QString, target);
    QFETCH(QString, failing);
    for (const QString &name : internal)
        write("/mnt/mntuser/data/" + folder + "/" + name);
    const QString stick = m_root->path("/stick/" + folder);
    QVERIFY(QDir().mkpath(stick));
    bool came = false;
    util::FileUtils::setStepHook([&](const char *step, const std::string &name) {
        const QString path = QString::fromStdString(name);
        if (!came && QLatin1String(step) == QLatin1String("renameNoReplace") && path == stick + "/" + target) {
            QFile other(path);
            came = other.open(QIODevice::WriteOnly) && other.write("another's") == 9 && other.flush();
        }
        return !failing.isEmpty() && QLatin1String(step) == QLatin1String("unlink") && path == stick + "/" + failing ? EIO
                                                                                                                    : 0;
    });
    const auto end = qScopeGuard([] { util::FileUtils::setStepHook({}); });
    const FileCopyer::Outcome outcome = FileCopyer::moveFolder(m_root->path("/mnt/mntuser/data/" + folder), stick,
                                                               folder == "Measurements");
    util::FileUtils::setStepHook({});
    QVERIFY(came);
    QStringList got;
    for (const QString &name : files("/stick/" + folder))
        got << name + ':' + m_root->readFile("/stick/" + folder + "/" + name);
    QFETCH(QStringList, expected);
    QCOMPARE(got, expected);
    QFETCH(bool, complete);
    QCOMPARE(outcome.complete, complete);
    // What did not reach the stick stays internal, whole.
    QCOMPARE(files("/mnt/mntuser/data/" + folder), folder == "Media" ? QStringList() : internal);
}

void TestUsbStick::moveNeverGoesThroughALinkOnTheStick_data()
{
    QTest::addColumn<QStringList>("links"); // "<path on the stick>=<device path it points to>"
    const QString internal = "/mnt/mntuser/data/";
    const QString recording = storedfamily::shiftedRecordingName();
    QStringList pieces;
    for (const QString &s : Measurement::familySuffixes())
        pieces << "/Measurements/" + recording + "." + s + "=" + internal + "Measurements/" + recording + "." + s;
    QTest::newRow("measurements folder into internal storage") << QStringList{"/Measurements=" + internal + "Measurements"};
    QTest::newRow("media folder into internal storage") << QStringList{"/Media=" + internal + "Media"};
    QTest::newRow("templates folder outside") << QStringList{"/Templates=/opt/elsewhere"};
    QTest::newRow("a picture to its internal self") << QStringList{"/Media/Bild.png=" + internal + "Media/Bild.png"};
    QTest::newRow("a recording's pieces to their internal selves") << pieces;
}

// A stick may hold links to anywhere, into internal storage too: the move never takes a file a
// link reaches for its copy on the stick, nor writes through one. Every internal file ends as a
// plain file on the stick or stays where it was, and nothing outside the stick changes.
void TestUsbStick::moveNeverGoesThroughALinkOnTheStick()
{
    QFETCH(QStringList, links);
    QVERIFY(storedfamily::copyShiftedRecording(m_root->path("/mnt/mntuser/data/Measurements")));
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/Bild.png", "picture"));
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Templates/T.dwct", "template"));
    QVERIFY(QDir().mkpath(m_root->path("/opt/elsewhere")));
    QVERIFY(QDir().mkpath(m_root->path("/stick/Measurements")));
    QVERIFY(QDir().mkpath(m_root->path("/stick/Media")));
    for (const QString &link : links) {
        const QString at = m_root->path("/stick" + link.section('=', 0, 0));
        QDir(at).removeRecursively();
        QVERIFY(QFile::link(m_root->path(link.section('=', 1)), at));
    }
    const auto bytesAt = [](const QString &hostPath) {
        QFile file(hostPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QMap<QString, QByteArray> before;
    QDirIterator stored(m_root->path("/mnt/mntuser/data"), QDir::Files, QDirIterator::Subdirectories);
    while (stored.hasNext())
        {
        const QString path = stored.next();
        before.insert(path, bytesAt(path));
    }

    FileCopyer::moveStorage(m_root->path("/mnt/mntuser/data"), m_root->path("/stick"));

    QMap<QByteArray, int> onStick; // the bytes of the stick's plain files, in its own folders
    QDirIterator stick(m_root->path("/stick"), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (stick.hasNext()) {
        const QFileInfo file(stick.next());
        if (!file.isSymLink() && !QFileInfo(file.absolutePath()).isSymLink())
            ++onStick[bytesAt(file.absoluteFilePath())];
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QFileInfo still(it.key());
        const bool kept = still.isFile() && !still.isSymLink() && bytesAt(it.key()) == it.value();
        QVERIFY2(kept || onStick.value(it.value()) > 0, qPrintable(it.key()));
    }
    QVERIFY(QDir(m_root->path("/opt/elsewhere")).isEmpty());
}

void TestUsbStick::plugInMovesFilesWithProgress()
{
    write("/mnt/mntuser/data/Media/Bild.png");
    writeInternalMeasurement("M1");
    const QList<QList<QVariant>> messages = plugAndAwaitMove(true);
    QCOMPARE(messages.count(), 3);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Speichern auf USB-Stick..."));
    QCOMPARE(messages.at(0).at(1).value<MessageType>(), InProgress);
    // The progress message goes, the result comes.
    QCOMPARE(messages.at(1).at(1).value<MessageType>(), RemoveInProgress);
    QCOMPARE(messages.at(2).at(0).toString(), QStringLiteral("Speichern auf USB-Stick beendet."));
    QCOMPARE(files("/sticks/S/Media"), QStringList{"Bild.png"});
    QCOMPARE(files("/sticks/S/Measurements").size(), 4);
    QVERIFY(!QFileInfo::exists(m_root->path("/sticks/S/Templates"))); // nothing to move there
    QVERIFY(files("/mnt/mntuser/data/Measurements").isEmpty());
    QCOMPARE(linesStarting("/bin/sync"), QStringList{"/bin/sync /media"});
    QCOMPARE(UsbFileManager::getInstance()->getNumberOfMeasurements(), 1);
    QCOMPARE(InternalStorageFileManger::getInstance()->getNumberOfMeasurements(), 0);
    // Moves never overlap and run once per insertion.
    HandleMoveFilesToUSB *move = HandleMoveFilesToUSB::getInstance();
    QSignalSpy later(move, &HandleMoveFilesToUSB::signalPopUpMessage);
    move->handleMoveFiles();
    move->setMeasurementRunning(false);
    QCOMPARE(later.count(), 0);

    // Removal unmounts and clears the stick's lists.
    QCOMPARE(SimulatedSticks::command({"pull", "S"}), QStringLiteral("ok"));
    drain(UdevManager::getInstance());
    QCOMPARE(UsbFileManager::getInstance()->getNumberOfMeasurements(), 0);
    QVERIFY(!move->usbConnected());
}

// A save onto the stick cut short (pulled, or the power gone): its temporaries go when the stick
// is mounted again, before anything lists or moves its measurements; the user's files stay.
void TestUsbStick::cutShortSaveOnTheStickIsRepairedAtMount()
{
    for (const QString &name : {"R.dwco.tmp", "R.dwco.preview.tmp", "notes.tmp"})
        write("/sticks/S/Measurements/" + name);
    UdevManager *udev = startUdev();
    plug("S");
    drain(udev);
    QVERIFY(UsbManager::getInstance()->usbConnected());
    QCOMPARE(files("/sticks/S/Measurements"), QStringList{"notes.tmp"});
}

// What writes cut short (the stick pulled, the power gone) left on the stick goes when it is
// mounted, before anything lists or moves there: the program's temporaries where it writes
// them, a CSV export's and the AUX library's in the top folder, a template's, a picture's, a
// save's, a move's and an upload's in their folders. A user's files named alike stay, also one
// named like a temporary of a kind the program does not write there.
void TestUsbStick::cutShortWritesLeaveNothingAfterTheMount()
{
    const QStringList stale{"B2.csv.tmp4242_1", "AuxLibrary.json.tmp4242_2", "Templates/T.dwct.tmp4242_3",
                            "Templates/.U.dwct.upload4242_4", "Media/Bild.png.tmp4242_5",
                            "Media/.Bericht.pdf.upload4242_6", "Measurements/R.dwco.tmp",
                            "Measurements/R.dwco.preview.index.tmp4242_7", "Measurements/.x.bin.upload4242_8"};
    const QStringList users{"Bericht.pdf.tmp12_6", "Daten.csv.backup", "AuxLibrary.json.alt",
                            "Eigene/B3.csv.tmp4242_9", "Templates/Notiz.txt.tmp1_2", "Media/Bericht.pdf.tmp12_6",
                            "Measurements/Bericht.pdf.tmp12_6", "Measurements/x.tmp12_3"};
    for (const QString &name : stale + users)
        write("/sticks/S/" + name);
    UdevManager *udev = startUdev();
    plug("S");
    drain(udev);
    QVERIFY(UsbManager::getInstance()->usbConnected());
    QStringList left;
    const QString stick = m_root->path("/sticks/S");
    QDirIterator it(stick, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next().mid(stick.size() + 1);
    left.sort();
    QStringList expected = users;
    expected.sort();
    QCOMPARE(left.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
}

// The mount's repair removes temporaries as a start does, which is right only where nothing
// writes: through a stick's link into internal storage it would take those of writes under way
// there (an upload, a save). A type folder that is a link is left alone.
void TestUsbStick::mountRepairsNothingThroughALink()
{
    const QStringList underWay{"Templates/T.dwct.tmp4242_3", "Media/.Bericht.pdf.upload4242_6",
                               "Measurements/R.dwco.preview.index.tmp4242_7", "Measurements/.x.bin.upload4242_8"};
    for (const QString &name : underWay)
        write("/mnt/mntuser/data/" + name);
    QVERIFY(QDir().mkpath(m_root->path("/sticks/S")));
    for (const char *folder : {"Measurements", "Templates", "Media"})
        QVERIFY(QFile::link(m_root->path("/mnt/mntuser/data/") + folder, m_root->path("/sticks/S/") + folder));
    UdevManager *udev = startUdev();
    plug("S");
    drain(udev);
    QVERIFY(UsbManager::getInstance()->usbConnected());
    for (const QString &name : underWay)
        QVERIFY2(QFileInfo::exists(m_root->path("/mnt/mntuser/data/" + name)), qPrintable(name));
}

// A PC upload still being written is the upload's: the move neither copies nor removes it.
void TestUsbStick::uploadUnderWayStaysInternal()
{
    write("/mnt/mntuser/data/Media/Bild.png");
    write("/mnt/mntuser/data/Media/.Neu.png.upload12_0");
    writeInternalMeasurement("M1");
    write("/mnt/mntuser/data/Measurements/.M2.dwco.upload12_1");
    QVERIFY(!plugAndAwaitMove(true).isEmpty());
    QCOMPARE(files("/sticks/S/Media"), QStringList{"Bild.png"});
    QCOMPARE(files("/sticks/S/Measurements").size(), 4);
    QCOMPARE(QDir(m_root->path("/mnt/mntuser/data/Media")).entryList(QDir::Files | QDir::Hidden),
             QStringList{".Neu.png.upload12_0"});
    QCOMPARE(QDir(m_root->path("/mnt/mntuser/data/Measurements")).entryList(QDir::Files | QDir::Hidden),
             QStringList{".M2.dwco.upload12_1"});
}

void TestUsbStick::moveWaitsForTheRecording()
{
    write("/mnt/mntuser/data/Media/Bild.png");
    UdevManager *udev = startUdev();
    HandleMoveFilesToUSB *move = HandleMoveFilesToUSB::getInstance();
    QSignalSpy messages(move, &HandleMoveFilesToUSB::signalPopUpMessage);
    move->setMeasurementRunning(true);
    plug("S");
    drain(udev);
    QVERIFY(UsbManager::getInstance()->usbConnected());
    QCOMPARE(messages.count(), 0);
    QVERIFY(!move->moveRunning());
    // Two stops in a row start one move.
    move->setMeasurementRunning(false);
    move->setMeasurementRunning(false);
    QTRY_COMPARE_WITH_TIMEOUT(files("/sticks/S/Media"), QStringList{"Bild.png"}, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 3, 30000);
}

void TestUsbStick::failedMoveKeepsTheFilesListed()
{
    writeInternalMeasurement("M1");
    write("/sticks/S/Measurements"); // a file where the folder should be
    InternalStorageFileManger::getInstance()->exposeToQML();
    const QList<QList<QVariant>> messages = plugAndAwaitMove(false);
    QCOMPARE(messages.count(), 3);
    QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Speichern auf USB-Stick fehlgeschlagen"));
    QCOMPARE(messages.last().at(1).value<MessageType>(), Error); // shown as an error, in red
    QCOMPARE(InternalStorageFileManger::getInstance()->getNumberOfMeasurements(), 1);
    QVERIFY(!HandleMoveFilesToUSB::getInstance()->moved());
    QVERIFY(linesStarting("/bin/sync").isEmpty());
}

// A stick plugged with nothing stored internally, also during a recording that ends unsaved:
// no move, and no message about one; the stick's own files are listed.
void TestUsbStick::nothingToMoveShowsNothing()
{
    for (const QString &s : Measurement::familySuffixes())
        write("/sticks/S/Measurements/Old." + s);
    UdevManager *udev = startUdev();
    HandleMoveFilesToUSB *move = HandleMoveFilesToUSB::getInstance();
    QSignalSpy messages(move, &HandleMoveFilesToUSB::signalPopUpMessage);
    move->setMeasurementRunning(true);
    plug("S");
    drain(udev);
    QVERIFY(UsbManager::getInstance()->usbConnected());
    QVERIFY(!UsbFileManager::getInstance()->isExposed());
    move->setMeasurementRunning(false);
    QTRY_VERIFY(!move->moveRunning());
    QCOMPARE(messages.count(), 0);
    QVERIFY(UsbFileManager::getInstance()->isExposed());
    QCOMPARE(UsbFileManager::getInstance()->getNumberOfMeasurements(), 1);
}

// The stick pulled while files move (another file system, as on the instrument): the mount
// point left behind is a folder of the root file system, and nothing goes there; the move is
// reported failed, never finished, and every file is on the stick or still internal.
void TestUsbStick::stickPulledMidMoveIsNoSuccess()
{
    QTemporaryDir otherFileSystem(QFileInfo("/dev/shm").isWritable() ? QStringLiteral("/dev/shm/qovii-stick-XXXXXX")
                                                                      : m_root->path("/other-XXXXXX"));
    QVERIFY(otherFileSystem.isValid());
    QVERIFY(QDir().mkpath(m_root->path("/sticks")));
    QVERIFY(QFile::link(otherFileSystem.path(), m_root->path("/sticks/S")));
    // Pulled during the templates, before the media folder is made on the stick.
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Templates/T.dwct", "template"));
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        names << QStringLiteral("Bild%1.png").arg(i);
        QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/" + names.last(), QByteArray(1000, char('a' + i))));
    }
    bool pulled = false;
    util::FileUtils::setSyncObserver([&pulled](const std::string &) {
        if (!pulled) {
            pulled = true;
            SimulatedSticks::instance().unmount(kMount, MNT_FORCE);
        }
    });
    const QList<QList<QVariant>> messages = plugAndAwaitMove(false);
    util::FileUtils::setSyncObserver({});
    QVERIFY(pulled);
    QVERIFY(!messages.isEmpty());
    for (const QList<QVariant> &message : messages)
        QVERIFY(message.at(0).toString() != QStringLiteral("Speichern auf USB-Stick beendet."));
    QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Speichern auf USB-Stick fehlgeschlagen"));
    QVERIFY(!HandleMoveFilesToUSB::getInstance()->moved());
    QCOMPARE(QDir(m_root->path(kMount)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    for (int i = 0; i < names.size(); ++i) {
        const QString internal = m_root->path("/mnt/mntuser/data/Media/" + names[i]);
        const QString onStick = otherFileSystem.path() + "/Media/" + names[i];
        QFile file(QFileInfo::exists(internal) ? internal : onStick);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(names[i]));
        QCOMPARE(file.readAll(), QByteArray(1000, char('a' + i)));
    }
    QVERIFY(!files("/mnt/mntuser/data/Media").isEmpty());
}

void TestUsbStick::endStopsTheMoveAfterItsFile()
{
    QVERIFY(QDir().mkpath(m_root->path("/sticks/S")));
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << QStringLiteral("Bild%1.png").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/" + names.last(), QByteArray(100, char('a' + i))));
    }
    HandleMoveFilesToUSB *move = HandleMoveFilesToUSB::getInstance();
    // The move's first sync holds it until the end has asked it to stop.
    QSemaphore reached;
    std::atomic_bool first{true};
    util::FileUtils::setSyncObserver([&](const std::string &) {
        if (QThread::currentThread()->objectName() != QLatin1String(HandleMoveFilesToUSB::kThreadName)
            || !first.exchange(false))
            return;
        reached.release();
        while (!move->stopRequested())
            QThread::yieldCurrentThread();
    });
    UdevManager *udev = startUdev();
    SimulatedSticks::instance().plug(QStringLiteral("S"));
    drain(udev);
    QVERIFY(QTest::qWaitFor([&] { return reached.tryAcquire(); }, 30000));
    move->stopMove();
    util::FileUtils::setSyncObserver({});
    // The move ended after the file it was at; what stayed goes with the next move.
    const QStringList left = files("/mnt/mntuser/data/Media");
    QVERIFY2(left.size() >= names.size() - 1, qPrintable(left.join(',')));
    for (const QString &name : names)
        QVERIFY2(left.contains(name) || files("/sticks/S/Media").contains(name), qPrintable(name));
}

// During a long move the internal lists show what is still internal: each file leaves them (on
// the GUI thread) before its internal copy goes, so that no listed recording is half removed.
void TestUsbStick::movedFilesLeaveTheInternalListAsTheyGo()
{
    writeInternalMeasurement("M1");
    writeInternalMeasurement("M2");
    write("/mnt/mntuser/data/Templates/T.dwct");
    InternalStorageFileManger *internal = InternalStorageFileManger::getInstance();
    internal->exposeToQML();
    QCOMPARE(internal->getNumberOfMeasurements(), 2);
    // The move is held at its first sync of M2: M1 is on the stick by then.
    HeldMove held(QStringLiteral("/M2."));
    QSignalSpy finished(HandleMoveFilesToUSB::getInstance(), &HandleMoveFilesToUSB::moveFinished);
    plugStick();
    QVERIFY(held.reached());

    QVERIFY(!QFileInfo::exists(m_root->path("/mnt/mntuser/data/Measurements/M1.dwco")));
    QStringList listed;
    for (const Measurement *entry : internal->getMeasurementList()) {
        listed << entry->getMeasurementName();
        QVERIFY2(Measurement::isMeasurementComplete(entry->getMeasurementPath()), qPrintable(listed.last()));
    }
    QCOMPARE(listed, QStringList{"M2"});
    QCOMPARE(internal->getNumberOfTemplates(), 1); // not moved yet

    held.release();
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(internal->getNumberOfMeasurements(), 0);
    QCOMPARE(internal->getNumberOfTemplates(), 0);
    QCOMPARE(UsbFileManager::getInstance()->getNumberOfMeasurements(), 2);
    QCOMPARE(UsbFileManager::getInstance()->getNumberOfTemplates(), 1);
}

// A template the PC puts at the name while the move copies the old one is not the move's to
// remove: it stays internal, and the stick has the one that was copied.
void TestUsbStick::fileReplacedDuringItsCopyStays()
{
    write("/mnt/mntuser/data/Templates/T.dwct");
    HeldMove held(QStringLiteral("/.T.dwct.upload"));
    QSignalSpy finished(HandleMoveFilesToUSB::getInstance(), &HandleMoveFilesToUSB::moveFinished);
    plugStick();
    QVERIFY(held.reached());

    // Replaced as an upload does it: a new file renamed over the name.
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Templates/new.part", "new"));
    QCOMPARE(::rename(QFile::encodeName(m_root->path("/mnt/mntuser/data/Templates/new.part")).constData(),
                      QFile::encodeName(m_root->path("/mnt/mntuser/data/Templates/T.dwct")).constData()),
             0);
    held.release();
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
    QCOMPARE(m_root->readFile("/mnt/mntuser/data/Templates/T.dwct"), QByteArray("new"));
    QCOMPARE(m_root->readFile("/sticks/S/Templates/T.dwct"), QByteArray("x"));
}

void TestUsbStick::moveNeverReplacesAFileItDidNotCopy_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("name");
    QTest::addRow("picture") << false << "Bild.png";
    QTest::addRow("picture in other letter case") << false << "bild.PNG";
    QTest::addRow("recording") << true << "M1";
    QTest::addRow("recording in other letter case") << true << "m1";
}

// A file put at the move's name on the stick while the move copies (by a writer outside the
// program's name rule: the stick is FAT, so in any letter case) is never replaced: a picture
// gets the next number, a recording stays internal for the next move, and nothing of the
// move's is left beside the file.
void TestUsbStick::moveNeverReplacesAFileItDidNotCopy()
{
    QFETCH(bool, recording);
    QFETCH(QString, name);
    const QString sub = recording ? "/Measurements/" : "/Media/";
    if (recording)
        writeInternalMeasurement("M1");
    else
        write("/mnt/mntuser/data/Media/Bild.png");
    HeldMove held(QStringLiteral("/sticks/S") + sub);
    QSignalSpy finished(HandleMoveFilesToUSB::getInstance(), &HandleMoveFilesToUSB::moveFinished);
    plugStick();
    QVERIFY(held.reached());
    QStringList theirs;
    for (const QString &s : recording ? Measurement::familySuffixes() : QStringList{QString()})
        theirs << (s.isEmpty() ? name : name + "." + s);
    for (const QString &file : theirs)
        QVERIFY(m_root->writeFile("/sticks/S" + sub + file, "theirs"));
    held.release();
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
    QVERIFY(finished.at(0).at(0).toBool());

    const auto all = QDir::Files | QDir::Hidden | QDir::System;
    QStringList onStick = QDir(m_root->path("/sticks/S" + sub)).entryList(all, QDir::Name);
    QStringList expected = theirs;
    if (!recording)
        expected << "Bild(1).png";
    expected.sort();
    QCOMPARE(onStick, expected);
    for (const QString &file : theirs)
        QCOMPARE(m_root->readFile("/sticks/S" + sub + file), QByteArray("theirs"));
    if (recording) {
        QCOMPARE(files("/mnt/mntuser/data/Measurements").size(), 4); // for the next move
    } else {
        QCOMPARE(m_root->readFile("/sticks/S/Media/Bild(1).png"), QByteArray("x"));
        QVERIFY(files("/mnt/mntuser/data/Media").isEmpty());
    }
}

void TestUsbStick::formatting_data()
{
    QTest::addColumn<bool>("stick");
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("scriptExit");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("errorCode"); // 0: none
    QTest::addColumn<bool>("connected");

    const QStringList run{"/bin/bash /mnt/mntuser/config/formatUSB/formatUSB.sh /dev/sdb"};
    const int request = UsbManager::FormatRequestCode;
    QTest::newRow("formatted and mounted again")
        << true << int(ModuleAux) << request << 0 << run << 0 << true;
    QTest::newRow("a tapped AUX message formats nothing")
        << true << int(ModuleAux) << 1 << 0 << QStringList() << 0 << true;
    QTest::newRow("script fails") << true << int(ModuleAux) << request << 1 << run
                                  << int(UsbManager::FormatFailedCode) << false;
    QTest::newRow("no stick") << false << int(ModuleAux) << request << 0 << QStringList()
                              << int(UsbManager::NoStickToFormatCode) << false;
}

void TestUsbStick::formatting()
{
    QFETCH(bool, stick);
    QFETCH(int, module);
    QFETCH(int, code);
    QFETCH(int, scriptExit);
    platform::CommandResult result;
    result.started = true;
    result.exitCode = scriptExit;
    platform::SystemCommandRunner::instance().setScriptedResult("/bin/bash", result);
    UdevManager *udev = startUdev();
    // The stick on the other port is no disk of ours: the mounted one is /dev/sdb.
    plug("Other", "usb1/1-2/1-2");
    if (stick)
        plug("S");
    drain(udev);
    UsbManager *usb = UsbManager::getInstance();
    QSignalSpy messages(usb, &UsbManager::signalPopUpMessage);
    usb->handleFormatUSB(ModuleListCode(module), code);

    QTEST(linesStarting("/bin/bash"), "script");
    QFETCH(int, errorCode);
    if (errorCode) {
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).value<MessageType>(), Error);
        QCOMPARE(messages.at(0).at(4).toInt(), errorCode);
    } else {
        QCOMPARE(messages.count(), 0);
    }
    QTEST(usb->usbConnected(), "connected");
    QFETCH(bool, connected);
    QCOMPARE(SimulatedSticks::instance().mountsAt(kMount), connected ? QStringList{"/dev/sdb1"} : QStringList());
}

int main(int argc, char **argv)
{
    QtApplicationManager app(argc, argv);
    TestUsbStick test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_usbstick.moc"
