#include "HoldPoint.h"
#include "InterruptProbe.h"
#include "TestDeviceRoot.h"
#include "Util/Common/TimeUtils.h"
#include "device/CM33PersistentSettings.h"
#include "device/Cm33LinkMarkers.h"
#include "device/OpenAMPManager.h"
#include "platform/Metal.h"
#include "platform/MetalIoRegion.h"
#include "platform/SimulatedCm33.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using platform::SimulatedCm33;

Q_DECLARE_METATYPE(OpenAMPManager::LinkStep)

namespace {

// Bounds every wait for the simulator only against a hung program: each ends at its event, and a
// loaded machine (a sanitizer build beside other builds) may take many seconds to get there.
constexpr int kEventBound = 30000;

// Records the frames the link hands out, on the thread this object lives on.
class Receiver : public QObject
{
    Q_OBJECT
public:
    struct Frame
    {
        int id;
        int size;
        QByteArray data;
        QThread *thread;
    };
    QList<Frame> frames;
    int statusTrue = 0;

public slots:
    void onFrame(int id, int size, QByteArray data)
    {
        frames.append({id, size, data, QThread::currentThread()});
    }
    void onStatus(bool status)
    {
        if (status)
            ++statusTrue;
    }
};

// The link wired as the application's start-up does, beside a simulated co-processor.
struct Rig
{
    TestDeviceRoot root;
    QObject app;
    CM33PersistentSettings *settings = nullptr;
    std::unique_ptr<SimulatedCm33> sim;
    OpenAMPManager *link = nullptr;
    QThread *thread = nullptr;
    Receiver receiver;

    explicit Rig(bool autoAnnounce, quint16 word9 = 950, quint16 word10 = 950)
    {
        settings = new CM33PersistentSettings(&app);
        settings->setPersistentWord9(word9);
        settings->setPersistentWord10(word10);
        SimulatedCm33::Options options;
        options.autoAnnounce = autoAnnounce;
        options.sensors = false; // these tests count every frame the link receives
        options.frontPanel = false;
        sim = std::make_unique<SimulatedCm33>(options);
        link = OpenAMPManager::getInstance();
        thread = new QThread;
        thread->setObjectName(QStringLiteral("OpenAMP Thread"));
        link->setApplicationManager(&app);
        link->moveToThread(thread);
        QObject::connect(thread, &QThread::started, link, &OpenAMPManager::init);
        QObject::connect(link, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
        QObject::connect(link, &OpenAMPManager::openAMPNotifyRecivedData, &receiver, &Receiver::onFrame);
        QObject::connect(link, &OpenAMPManager::communicationStatus, &receiver, &Receiver::onStatus);
        thread->start();
    }

    ~Rig()
    {
        QMetaObject::invokeMethod(link, "deleteLater");
        thread->wait();
        delete thread;
        sim.reset();
    }

    bool waitConnected()
    {
        return QTest::qWaitFor([&] { return receiver.statusTrue > 0; }, kEventBound);
    }

    QByteArray control(const QByteArray &line)
    {
        QLocalSocket s;
        s.connectToServer(SimulatedCm33::socketPath());
        if (!s.waitForConnected(kEventBound))
            return "no socket";
        s.write(line + '\n');
        s.flush();
        QByteArray all;
        while (!all.endsWith("ok\n") && !all.contains("error")) {
            if (!s.waitForReadyRead(kEventBound))
                break;
            all += s.readAll();
        }
        return all;
    }
};

using Gate = qovii::test::HoldPoint;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Runs the tool to its end, however long a loaded machine takes to start it: the tool bounds its
// own waits for the simulator, so it always ends.
bool ranToItsEnd(QProcess &tool)
{
    return tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit;
}

quint32 le32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

} // namespace

class TestOpenAMPManager : public QObject
{
    Q_OBJECT
private slots:
    void sendBeforeAndAfterAnnouncement();
    void receivedFramesAndDrops();
    void otherServiceNameCreatesNoEndpoint();
    void shutdownSendsPowerOffAndWaits();
    void shutdownWithoutConnectionSendsNothing();
    void sendDuringReleaseFindsTheLinkClosed_data();
    void sendDuringReleaseFindsTheLinkClosed();
    void notificationIdAboveFiveIsAcknowledgedOnly();
    void busyWordBound_data();
    void busyWordBound();
    void toolDrivesRunningLink();
    void toolFindsTheTwinOfItsBuild();
};

void TestOpenAMPManager::sendBeforeAndAfterAnnouncement()
{
    Rig rig(false, 1234, 4321);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim->hostReady(), 30000);
    const quint8 brightness[2] = {0x32, 0x00};
    QCOMPARE(rig.link->sendToCM33(52, 2, brightness), -1);

    const qint64 before = util::TimeUtils::monotonicRawMicros();
    rig.sim->announce();
    QVERIFY(rig.waitConnected());
    const qint64 after = util::TimeUtils::monotonicRawMicros();
    QVERIFY(rig.sim->waitForHostMessages(1, kEventBound));

    // The refused send never reached the co-processor: the first message is the sync.
    auto messages = rig.sim->hostMessages();
    QCOMPARE(messages.size(), size_t(1));
    const QByteArray sync = messages[0].bytes;
    QCOMPARE(sync.size(), 16);
    QCOMPARE(messages[0].src, 1u);
    QCOMPARE(messages[0].dst, 0x400u);
    QCOMPARE(le32(sync, 0), cm33::kSyncMarker);
    const qint64 t = qint64(quint64(le32(sync, 4)) | quint64(le32(sync, 8)) << 32);
    QVERIFY(t >= before && t <= after);
    QCOMPARE(rig.sim->lastSync()->word9, quint16(1234));
    QCOMPARE(rig.sim->lastSync()->word10, quint16(4321));

    QCOMPARE(rig.link->sendToCM33(52, 2, brightness), 6);
    QCOMPARE(rig.link->sendToCM33(53, 0, nullptr), 4);
    QVERIFY(rig.sim->waitForHostMessages(3, kEventBound));
    messages = rig.sim->hostMessages();
    QCOMPARE(messages[1].bytes, hex("340002003200"));
    QCOMPARE(messages[1].src, 1u);
    QCOMPARE(messages[2].bytes, hex("35000000"));
    // A size that is no 16-bit count is refused instead of read past the caller's buffer.
    QVERIFY(rig.link->sendToCM33(52, -1, brightness) < 0);
    QVERIFY(rig.link->sendToCM33(52, 2, nullptr) < 0);
    QTest::qWait(100);
    QCOMPARE(rig.receiver.statusTrue, 1);
    QCOMPARE(rig.sim->hostMessages().size(), size_t(3));
}

void TestOpenAMPManager::receivedFramesAndDrops()
{
    Rig rig(true);
    QVERIFY(rig.waitConnected());
    // To the wrong endpoints, nowhere, and a size field beyond the delivered bytes: dropped.
    QCOMPARE(rig.control("frame 2c000100aa 1"), QByteArray("ok\n"));
    QCOMPARE(rig.control("frame 2c000100bb 7"), QByteArray("ok\n"));
    QCOMPARE(rig.control("frame 1000ff00aabb"), QByteArray("ok\n"));
    QCOMPARE(rig.control("frame 10"), QByteArray("ok\n"));
    // Delivered: a sample block header and a key without payload check.
    QCOMPARE(rig.control("frame 10000300aabbcc"), QByteArray("ok\n"));
    QCOMPARE(rig.control("send 54 -"), QByteArray("ok\n"));
    QCOMPARE(rig.control("frame zz"), QByteArray("error bad hex\n"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.receiver.frames.size(), 2, 30000);
    QTest::qWait(50);
    QCOMPARE(rig.receiver.frames.size(), 2);
    const auto &f = rig.receiver.frames[0];
    QCOMPARE(f.id, 16);
    QCOMPARE(f.size, 3);
    QCOMPARE(f.data, hex("aabbcc"));
    QCOMPARE(f.thread, QThread::currentThread());
    QCOMPARE(rig.receiver.frames[1].id, 54);
    QCOMPARE(rig.receiver.frames[1].size, 0);
    QVERIFY(rig.receiver.frames[1].data.isEmpty());
}

void TestOpenAMPManager::otherServiceNameCreatesNoEndpoint()
{
    Rig rig(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim->hostReady(), 30000);
    QCOMPARE(rig.control("announce rpmsg-service-7 0x401"), QByteArray("ok\n"));
    rig.sim->sendFrame(44, hex("02")); // nobody listens on address 0 yet
    QTest::qWait(200);
    QCOMPARE(rig.receiver.statusTrue, 0);
    QVERIFY(rig.receiver.frames.isEmpty());
    QVERIFY(rig.sim->hostMessages().empty());
    const quint8 key = 1;
    QCOMPARE(rig.link->sendToCM33(1, 1, &key), -1);

    // The right name still connects afterwards.
    QCOMPARE(rig.control("announce"), QByteArray("ok\n"));
    QVERIFY(rig.waitConnected());
    QCOMPARE(rig.sim->syncCount(), 1);
}

void TestOpenAMPManager::shutdownSendsPowerOffAndWaits()
{
    Rig rig(true);
    QVERIFY(rig.waitConnected());
    QVERIFY(rig.sim->waitForHostMessages(1, kEventBound));
    // Frames keep arriving up to the shutdown.
    rig.sim->sendFrame(39, QByteArray(18, '\1'));
    const auto battery = [&rig] {
        for (const Receiver::Frame &f : rig.receiver.frames) {
            if (f.id == 39 && f.data == QByteArray(18, '\1'))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(battery(), 30000);
    QElapsedTimer timer;
    timer.start();
    rig.link->shutdownCM33(1);
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= 950 && elapsed < 4000, QByteArray::number(elapsed));
    QVERIFY(rig.sim->waitForHostMessages(2, kEventBound));
    const auto messages = rig.sim->hostMessages();
    QCOMPARE(messages[1].bytes.size(), 8);
    QCOMPARE(messages[1].src, 0u);
    QCOMPARE(le32(messages[1].bytes, 0), cm33::kPowerOffMarker);
    QCOMPARE(le32(messages[1].bytes, 4), 1u);
    QCOMPARE(*rig.sim->lastPowerOffReason(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.sim->hostReady(), 30000);
    QCOMPARE(platform::simhw::initCount(), 0);
    const quint8 b[2] = {};
    QCOMPARE(rig.link->sendToCM33(52, 2, b), -1);
    // Interrupts after the teardown reach nothing: no acknowledgement, no frame.
    const std::uint32_t acks = rig.sim->ackCount();
    const int frames = rig.receiver.frames.size();
    rig.sim->sendFrame(44, hex("00"));
    platform::simhw::raiseIrq(SimulatedCm33::kMailboxIrq);
    QVERIFY(interruptprobe::drained());
    QCoreApplication::processEvents();
    QCOMPARE(rig.sim->ackCount(), acks);
    QCOMPARE(rig.receiver.frames.size(), frames);
}

void TestOpenAMPManager::shutdownWithoutConnectionSendsNothing()
{
    Rig rig(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim->hostReady(), 30000);
    QElapsedTimer timer;
    timer.start();
    rig.link->shutdownCM33(0);
    // The power-off wait lasts a second: less means it was not taken, whatever the load.
    QVERIFY(timer.elapsed() < 1000);
    QTest::qWait(100);
    QVERIFY(rig.sim->hostMessages().empty());
    QCOMPARE(platform::simhw::initCount(), 0);
}

void TestOpenAMPManager::sendDuringReleaseFindsTheLinkClosed_data()
{
    QTest::addColumn<OpenAMPManager::LinkStep>("heldAt");
    QTest::newRow("device deinitialised") << OpenAMPManager::LinkStep::DeviceDeinitialised;
    QTest::newRow("endpoints cleared") << OpenAMPManager::LinkStep::EndpointsCleared;
    QTest::newRow("device freed") << OpenAMPManager::LinkStep::DeviceFreed;
}

// A send that passed the connected check just before the shutdown meets the release of the
// link held between two of its steps: it finds the link closed, never half torn down.
void TestOpenAMPManager::sendDuringReleaseFindsTheLinkClosed()
{
    QFETCH(OpenAMPManager::LinkStep, heldAt);
    Rig rig(true);
    QVERIFY(rig.waitConnected());
    QVERIFY(rig.sim->waitForHostMessages(1, kEventBound));
    Gate sendChecked;
    Gate releaseHeld;
    std::atomic<bool> sendHeld{false};
    rig.link->setStepHook([&](OpenAMPManager::LinkStep at) {
        if (at == OpenAMPManager::LinkStep::SendChecked && !sendHeld.exchange(true))
            sendChecked.holdHere();
        else if (at == heldAt)
            releaseHeld.holdHere();
    });
    std::atomic<int> sent{0};
    const quint8 brightness[2] = {0x32, 0x00};
    std::thread sender([&] { sent = rig.link->sendToCM33(52, 2, brightness); });
    std::thread shutdown;
    const bool sendReached = sendChecked.waitReached();
    if (sendReached)
        shutdown = std::thread([&] { rig.link->shutdownCM33(0); });
    const bool releaseReached = sendReached && releaseHeld.waitReached();
    sendChecked.release();
    releaseHeld.release();
    sender.join();
    if (shutdown.joinable())
        shutdown.join();
    rig.link->setStepHook({});
    QVERIFY(sendReached);
    QVERIFY(releaseReached);
    QCOMPARE(sent.load(), OpenAMPManager::kNotConnected);
    // Only the sync and the power-off reached the co-processor.
    QVERIFY(rig.sim->waitForHostMessages(2, kEventBound));
    const auto messages = rig.sim->hostMessages();
    QCOMPARE(messages.size(), size_t(2));
    QCOMPARE(le32(messages[1].bytes, 0), cm33::kPowerOffMarker);
    QCOMPARE(platform::simhw::initCount(), 0);
}

void TestOpenAMPManager::notificationIdAboveFiveIsAcknowledgedOnly()
{
    Rig rig(true);
    QVERIFY(rig.waitConnected());
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim->ackCount(), 1u, 30000); // the announcement's interrupt
    rig.sim->sendRaw(hex("2c00010003"), 0, /*notify=*/false);
    rig.sim->postNotification(6);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim->ackCount(), 2u, 30000);
    QTest::qWait(150);
    QVERIFY(rig.receiver.frames.isEmpty());
    rig.sim->postNotification(5);
    QTRY_COMPARE_WITH_TIMEOUT(rig.receiver.frames.size(), 1, 30000);
    QCOMPARE(rig.receiver.frames[0].id, 44);
    QCOMPARE(rig.sim->ackCount(), 3u);
}

void TestOpenAMPManager::busyWordBound_data()
{
    QTest::addColumn<bool>("clearsOnLastRead");
    QTest::newRow("never clears") << false;
    QTest::newRow("clears on the last permitted read") << true;
}

void TestOpenAMPManager::busyWordBound()
{
    QFETCH(bool, clearsOnLastRead);
    Rig rig(true);
    QVERIFY(rig.waitConnected());
    QVERIFY(rig.sim->waitForHostMessages(1, kEventBound));
    const quint32 doorbells = rig.sim->doorbellCount();
    auto reads = std::make_shared<std::atomic<quint32>>(0);
    const auto sender = std::this_thread::get_id();
    // Only the sending thread's reads count: the simulator reads the word too.
    rig.sim->mailbox()->setReadHook([reads, clearsOnLastRead, sender](std::size_t offset, std::uint32_t &value) {
        if (offset != SimulatedCm33::kBusyOffset || std::this_thread::get_id() != sender)
            return false;
        const quint32 n = ++*reads;
        value = (clearsOnLastRead && n == OpenAMPManager::kBusyReadLimit) ? 0 : 1;
        return true;
    });
    const quint8 b[2] = {0x10, 0x00};
    // The send itself succeeds; only the doorbell depends on the busy word.
    QCOMPARE(rig.link->sendToCM33(52, 2, b), 6);
    rig.sim->mailbox()->setReadHook({});
    QCOMPARE(reads->load(), OpenAMPManager::kBusyReadLimit);
    QCOMPARE(rig.sim->doorbellCount(), doorbells + (clearsOnLastRead ? 1u : 0u));
    // Without a doorbell the message waits in the queue until the co-processor looks.
    QVERIFY(rig.sim->waitForHostMessages(2, kEventBound));
}

void TestOpenAMPManager::toolDrivesRunningLink()
{
    Rig rig(true);
    QVERIFY(rig.waitConnected());
    QVERIFY(rig.sim->waitForHostMessages(1, kEventBound));
    const QString tool = QStringLiteral(QOVII_BINARY_DIR "/tools/cm33ctl");
    QVERIFY2(QFileInfo::exists(tool), qPrintable(tool));

    QProcess inject;
    inject.start(tool, {"inject", "2c00010002"});
    QVERIFY(ranToItsEnd(inject));
    QCOMPARE(inject.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.receiver.frames.size(), 1, 30000);
    QCOMPARE(rig.receiver.frames[0].id, 44);
    QCOMPARE(rig.receiver.frames[0].data, hex("02"));

    QProcess watch;
    // It ends with the one message it waits for (or when the simulator goes).
    watch.start(tool, {"--socket", SimulatedCm33::socketPath(), "watch", "--count", "1"});
    QVERIFY(watch.waitForStarted(-1));
    QByteArray watchErr;
    QTRY_VERIFY2_WITH_TIMEOUT((watchErr += watch.readAllStandardError()).contains("watching"), watchErr.constData(), 30000);
    const quint8 state[2] = {0x01, 0x00};
    QCOMPARE(rig.link->sendToCM33(6, 2, state), 6);
    QVERIFY(ranToItsEnd(watch));
    QCOMPARE(watch.exitCode(), 0);
    QCOMPARE(watch.readAllStandardOutput().trimmed(), QByteArray("1 1024 06 00 02 00 01 00"));

    QProcess history;
    history.start(tool, {"history"});
    QVERIFY(ranToItsEnd(history));
    QCOMPARE(history.exitCode(), 0);
    const QList<QByteArray> lines = history.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("1 1024 53 59 4e 43"));
    QCOMPARE(lines[1], QByteArray("1 1024 06 00 02 00 01 00"));

    QProcess bad;
    bad.start(tool, {"inject", "xyz"});
    QVERIFY(ranToItsEnd(bad));
    QCOMPARE(bad.exitCode(), 1);
}

// A second terminal has no QOVII_ROOT: the tool then talks to the twin of the build it lies in
// (<build>/device-root, where ./run.sh starts the program), and where none runs there it names
// the socket it tried and how to choose another.
void TestOpenAMPManager::toolFindsTheTwinOfItsBuild()
{
    Rig rig(true);
    QVERIFY(rig.waitConnected());
    QTemporaryDir build;
    QVERIFY(build.isValid());
    QVERIFY(QDir(build.path()).mkdir(QStringLiteral("tools")));
    const QString tool = build.path() + QStringLiteral("/tools/cm33ctl");
    QVERIFY(QFile::copy(QStringLiteral(QOVII_BINARY_DIR "/tools/cm33ctl"), tool));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QOVII_ROOT"));
    const auto run = [&](QProcess &process) {
        process.setProcessEnvironment(environment);
        process.start(tool, {QStringLiteral("status")});
        return ranToItsEnd(process);
    };

    QProcess nothingThere;
    QVERIFY(run(nothingThere));
    QCOMPARE(nothingThere.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(nothingThere.readAllStandardError());
    QVERIFY2(said.contains(build.path() + QStringLiteral("/device-root/run/cm33.sock")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("QOVII_ROOT")), qPrintable(said));

    QVERIFY(QFile::link(rig.root.root(), build.path() + QStringLiteral("/device-root")));
    QProcess status;
    QVERIFY(run(status));
    QCOMPARE(status.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestOpenAMPManager)
#include "tst_openampmanager.moc"
