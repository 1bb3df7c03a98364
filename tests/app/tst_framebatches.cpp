#include "DispatchApp.h"
#include "TestApp.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "device/Cm33Frame.h"
#include "device/OpenAMPManager.h"
#include "platform/SimulatedCm33.h"

#include <QThread>
#include <QtTest>

#include <memory>

using managers::QtApplicationManager;
using platform::SimulatedCm33;

// Frames from the link reach the dispatch in batches: all frames of one interrupt with one
// wake-up of the GUI thread, in arrival order, each handled exactly as a single frame is; sample
// blocks alone are handed over within the link's hold limit; the payloads are freed on the link's
// thread.
class TestFrameBatches : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { m_reports.clear(); }
    void framesKeepComingAfterALocalEventLoop();
    void burstOfOneInterrupt_data();
    void burstOfOneInterrupt();
    void payloadsFreedOnTheLinkThread_data();
    void payloadsFreedOnTheLinkThread();
    void cleanupTestCase();

private:
    DispatchApp *m_fixture = nullptr;
    QtApplicationManager *m_app = nullptr;
    std::unique_ptr<SimulatedCm33> m_sim;
    OpenAMPManager *m_link = nullptr;
    QThread *m_linkThread = nullptr;
    QStringList m_reports;
    int m_wakeups = 0;
    bool m_connected = false;
};

void TestFrameBatches::initTestCase()
{
    m_fixture = new DispatchApp(&m_reports);
    QVERIFY(m_fixture->ready());
    m_app = m_fixture->app();

    SimulatedCm33::Options options;
    options.sensors = false; // only the frames this test sends: no sensors, no front panel
    options.frontPanel = false;
    options.controlSocket = false;
    m_sim = std::make_unique<SimulatedCm33>(options);
    m_link = OpenAMPManager::getInstance();
    m_linkThread = new QThread;
    m_link->setApplicationManager(m_app);
    m_link->moveToThread(m_linkThread);
    connect(m_linkThread, &QThread::started, m_link, &OpenAMPManager::init);
    m_app->connectFrameSource(m_link);
    connect(m_link, &OpenAMPManager::openAMPNotifyRecivedFrames, this, [this] { ++m_wakeups; });
    connect(m_link, &OpenAMPManager::communicationStatus, this, [this](bool up) { m_connected = up; });
    m_linkThread->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_connected, 30000);
}

void TestFrameBatches::cleanupTestCase()
{
    // Connected before the deletion is queued: the link thread may delete it at once.
    connect(m_link, &QObject::destroyed, m_linkThread, &QThread::quit, Qt::DirectConnection);
    QMetaObject::invokeMethod(m_link, "deleteLater");
    m_linkThread->wait(10000);
    delete m_linkThread;
    m_sim.reset();
    delete m_fixture;
}

using Frames = QList<QPair<int, QByteArray>>;
Q_DECLARE_METATYPE(Frames)

void TestFrameBatches::burstOfOneInterrupt_data()
{
    QTest::addColumn<Frames>("frames");
    QTest::newRow("keys down and up") << Frames{{44, QByteArray(1, '\x01')}, {44, QByteArray(1, '\x00')}};
    QTest::newRow("mixed outcomes")
        << Frames{{44, QByteArray(1, '\x01')}, {7, QByteArray(2, '\0')},
                  {23, QByteArray(8, '\1')}, // shorter than its handler reads: dropped
                  {39, chargedBattery(18)}, {54, QByteArray()},
                  {16, QByteArray(24, '\1')}, {44, QByteArray(1, '\x00')}};
    // Sample blocks alone wait a little on the link thread for the next ones, then go together.
    Frames samples;
    for (int i = 0; i < 30; ++i)
        samples << qMakePair(16, QByteArray(24, char(i)));
    QTest::newRow("sample blocks only") << samples;
    Frames many;
    for (int i = 0; i < 200; ++i)
        many << qMakePair(i % 3 == 0 ? 39 : (i % 3 == 1 ? 0 : 16),
                          i % 3 == 0 ? chargedBattery(18) : QByteArray(24, char(i)));
    QTest::newRow("200 frames") << many;
}

void TestFrameBatches::burstOfOneInterrupt()
{
    QFETCH(Frames, frames);
    // What the dispatch reports for the frames one by one.
    for (const auto &f : frames)
        m_app->recivedDataFromCM33(f.first, f.second.size(), f.second);
    const QStringList expected = m_reports;
    QCOMPARE(expected.size(), frames.size());
    m_reports.clear();

    // The same frames queued on the co-processor's side and announced by one interrupt.
    const int wakeupsBefore = m_wakeups;
    for (const auto &f : frames)
        m_sim->sendRaw(Cm33Frame::build(quint16(f.first), quint16(f.second.size()), f.second.constData()),
                       OpenAMPManager::kService0Address, false);
    m_sim->postNotification(SimulatedCm33::kRxNotifyId);
    QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), expected.size(), 30000);
    QCOMPARE(m_reports, expected);
    QTest::qWait(50); // nothing more follows
    QCOMPARE(m_reports.size(), expected.size());
    QCOMPARE(m_wakeups - wakeupsBefore, 1);
}

void TestFrameBatches::payloadsFreedOnTheLinkThread_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one frame") << 1;
    QTest::newRow("a backlog") << 5000;
}

// Under the sanitizers every free records its stack: the GUI thread hands the payloads it
// handled back to the link, which frees them at its next post.
void TestFrameBatches::payloadsFreedOnTheLinkThread()
{
    QFETCH(int, count);
    // The link thread is idle here (no sensors, no panel): the test stands for it, posts to its
    // hand-over and sends the wake-up the link would send.
    std::shared_ptr<Cm33FrameHandover> handover = m_link->frameHandover();
    QList<QByteArray> kept;
    const auto postFrames = [&handover, &kept, this](int methodID, int n) {
        Cm33FrameHandover::Batch batch;
        for (int i = 0; i < n; ++i) {
            batch.push_back({methodID, 4, QByteArray(4, char(i)), -1});
            kept << batch.back().data; // shared while a frame holds its payload
        }
        if (handover->post(batch))
            QMetaObject::invokeMethod(m_app, "recivedFramesFromCM33", Qt::QueuedConnection);
    };
    // Ignored frames: the dispatch never writes to their payloads, so it never copies them.
    postFrames(0, count);
    QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), count, 60000);
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("frame 0 ignored");
    QCOMPARE(m_reports, expected);
    const auto handledShared = [&kept, count] {
        int shared = 0;
        for (int i = 0; i < count; ++i)
            shared += kept.at(i).isDetached() ? 0 : 1;
        return shared;
    };
    QCOMPARE(handledShared(), count); // none freed on the GUI thread

    // The next turn hands them back, the link's post after it frees them.
    postFrames(7, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), count + 1, 60000);
    QCOMPARE(handledShared(), count);
    postFrames(7, 1);
    QCOMPARE(handledShared(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), count + 2, 60000);
    expected << QStringLiteral("frame 7 ignored") << QStringLiteral("frame 7 ignored");
    QCOMPARE(m_reports, expected);
}

// A handler that runs a local event loop (a wait for a worker, a pop-up's) while frames of its
// batch are still to come: the wake-up for frames posted meanwhile comes into that loop, which
// goes on with the batch at hand. Those frames must still be handed over afterwards, and so must
// every frame after them: keys, battery and samples would otherwise stop for good.
void TestFrameBatches::framesKeepComingAfterALocalEventLoop()
{
    std::shared_ptr<Cm33FrameHandover> handover = m_link->frameHandover();
    const auto post = [&handover, this](std::initializer_list<std::pair<int, char>> frames) {
        Cm33FrameHandover::Batch batch;
        for (const auto &f : frames)
            batch.push_back({f.first, 1, QByteArray(1, f.second), -1});
        if (handover->post(batch))
            QMetaObject::invokeMethod(m_app, "recivedFramesFromCM33", Qt::QueuedConnection);
    };
    KeypadsManager *keys = m_app->keypadsManager();
    QVERIFY(keys);
    // The power key's rows may leave its press running: the long-press timer takes the frames
    // waiting when it fires and would hide a lost wake-up. Its release ends it.
    post({{cm33::KeyCode, char(KeypadsManager::PowerUp)}});
    QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 1, 30000);
    m_reports.clear();
    keys->setPowerButtonOptionsVisibility(false); // and may leave its menu open
    const char f4 = char(KeypadsManager::KeyF4);
    int presses = 0;
    bool looped = false;
    const QMetaObject::Connection connection = connect(keys, &KeypadsManager::onF4Pressed, this, [&] {
        if (++presses > 1)
            return;
        post({{cm33::KeyCode, f4}}); // pressed while the first press's loop runs
        QEventLoop loop;
        QTimer check; // until the loop has handled the rest of the batch
        connect(&check, &QTimer::timeout, &loop, [&] {
            if (m_reports.count(QStringLiteral("frame 0 ignored")) == 2)
                loop.quit();
        });
        check.start(1);
        loop.exec();
        looped = true;
    });
    // F4, then two frames the dispatch ignores, in one batch.
    post({{cm33::KeyCode, f4}, {0, '\0'}, {0, '\0'}});
    QTRY_VERIFY_WITH_TIMEOUT(looped, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(presses, 2, 10000);
    // And a key after it, as the link posts it.
    post({{cm33::KeyCode, f4}});
    QTRY_COMPARE_WITH_TIMEOUT(presses, 3, 10000);
    disconnect(connection);
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestFrameBatches test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_framebatches.moc"
