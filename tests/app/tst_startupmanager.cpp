/*
 * Checks the order and number of the signals a start-up gives, and the payload length the
 * co-processor dispatch holds for a message id. Two tests call requestProgressUpdate() themselves
 * and so count ticks without waiting; a third lets the manager's own timer run and measures it.
 * Ten ticks carry the progress from 0.1 to 1.0, and the eleventh switches to the main screen. The
 * dispatch table is read through a static function and needs no application manager.
 */
#include "app/QtApplicationManager.h"
#include "app/StartUpManager.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

// The ticker of the start-up screen and the table of the co-processor dispatch.
class TestStartUpManager : public QObject
{
    Q_OBJECT
private slots:
    void firstTickRunsPreGuiOnceThenProgress();
    void eleventhTickSwitchesToMainScreenOnce();
    void tickerRunsEvery300ms();
    void dispatchTable_data();
    void dispatchTable();
};

void TestStartUpManager::firstTickRunsPreGuiOnceThenProgress()
{
    // The manager's timer runs from construction, but no event loop turns in this test, so the
    // direct calls are the only ticks.
    StartUpManager manager;
    QStringList order;
    connect(&manager, &StartUpManager::loadPreGUIClasses, [&] { order << "pre"; });
    connect(&manager, &StartUpManager::progressChanged, [&] { order << "progress"; });
    manager.requestProgressUpdate();
    // The first tick has the pre-GUI classes loaded before it reports progress; the second reports
    // progress alone.
    QCOMPARE(order, (QStringList{"pre", "progress"}));
    QCOMPARE(manager.progress(), 0.1);
    manager.requestProgressUpdate();
    QCOMPARE(order, (QStringList{"pre", "progress", "progress"}));
    QCOMPARE(manager.progress(), 0.2);
}

void TestStartUpManager::eleventhTickSwitchesToMainScreenOnce()
{
    StartUpManager manager;
    QStringList order;
    connect(&manager, &StartUpManager::loadMainScreen, [&] { order << "main"; });
    connect(&manager, &StartUpManager::loadPostGUIClasses, [&] { order << "post"; });
    QSignalSpy progress(&manager, &StartUpManager::progressChanged);
    for (int i = 0; i < 10; ++i)
        manager.requestProgressUpdate();
    QCOMPARE(progress.count(), 10);
    QCOMPARE(manager.progress(), 1.0);
    // Full progress alone does not switch: after the tenth tick neither signal has come.
    QVERIFY(order.isEmpty());
    manager.requestProgressUpdate();
    QCOMPARE(order, (QStringList{"main", "post"}));
    QCOMPARE(progress.count(), 10); // no progress on the switching tick
}

void TestStartUpManager::tickerRunsEvery300ms()
{
    // Started before the manager, so the measured time cannot come out shorter than the time its
    // timer ran.
    QElapsedTimer sinceStart;
    sinceStart.start();
    StartUpManager manager;
    // The ticker is the manager's only child timer, which lets the test look at it without an
    // accessor.
    const auto timers = manager.findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.at(0)->interval(), 300);
    QVERIFY(timers.at(0)->isActive());
    QVERIFY(!timers.at(0)->isSingleShot());
    QSignalSpy pre(&manager, &StartUpManager::loadPreGUIClasses);
    QSignalSpy post(&manager, &StartUpManager::loadPostGUIClasses);
    QVERIFY(pre.wait(1000));
    QTRY_COMPARE_WITH_TIMEOUT(post.count(), 1, 30000);
    // Eleven ticks: never sooner than eleven intervals (a coarse timer fires at most 5 % early).
    QVERIFY2(sinceStart.elapsed() >= 11 * 285, QByteArray::number(sinceStart.elapsed()));
    // The ticker has stopped: the main screen is not requested again.
    QVERIFY(!timers.at(0)->isActive());
    // A tick still waiting in the event queue would be delivered here and raise the counts below.
    QCoreApplication::processEvents();
    QCOMPARE(post.count(), 1);
    QCOMPARE(pre.count(), 1);
}

void TestStartUpManager::dispatchTable_data()
{
    QTest::addColumn<int>("methodID");
    // Bytes of payload for the id: -1 means no handler, 0 a handler for which no fixed length is
    // held, and a positive number the fixed length, as 18 for id 39.
    QTest::addColumn<int>("length");
    // ids without a handler
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("1 (sent only)") << 1 << -1;
    QTest::newRow("52 (sent only)") << 52 << -1;
    QTest::newRow("100") << 100 << -1;
    // sensor messages carry their own size
    for (int id : {9, 11, 15, 16, 37, 53})
        QTest::newRow(qPrintable(QString::number(id))) << id << 0;
    QTest::newRow("54 has no payload") << 54 << 0;
    // fixed-length messages
    QTest::newRow("23 status") << 23 << 9;
    QTest::newRow("31 over-current") << 31 << 1;
    QTest::newRow("35 CAN detection") << 35 << 2;
    QTest::newRow("39 battery") << 39 << 18;
    QTest::newRow("44 key") << 44 << 1;
    QTest::newRow("45 firmware") << 45 << 1;
}

void TestStartUpManager::dispatchTable()
{
    QFETCH(int, methodID);
    QFETCH(int, length);
    QCOMPARE(managers::QtApplicationManager::handledPayloadLength(methodID), length);
}

// No window or screen is needed, only an event loop for the timer.
QTEST_GUILESS_MAIN(TestStartUpManager)
#include "tst_startupmanager.moc"
