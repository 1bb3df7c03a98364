/*
 * Exercises a touch test with five rectangles and a display test with numbered patterns, through
 * the properties and setters of TouchDisplayTest. The test functions build their own object, so no
 * state passes from one row to the next. Order matters within a run: touches follow switching the
 * touch test on, and a pattern is taken only once the display test is enabled. The last test makes
 * the same writes from a worker thread and checks that they take effect on the GUI thread.
 */
#include "TestDeviceRoot.h"
#include "app/TouchDisplayTest.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {
// Builds the property name from the number, so 3 writes "rectangle3". setProperty() returns false
// for a name that is not declared, which makes a wrong number fail here. QVERIFY leaves only this
// helper, so the calling test runs on after a failure.
void touch(TouchDisplayTest &test, int target)
{
    QVERIFY(test.setProperty(QByteArray("rectangle" + QByteArray::number(target)).constData(), true));
}
} // namespace

class TestTouchDisplayTest : public QObject
{
    Q_OBJECT
private slots:
    void passesAfterFiveDistinctTargets_data();
    void passesAfterFiveDistinctTargets();
    void switchingOnClearsPreviousRun();
    void patternsOnlyWhileDisplayTestRuns();
    void picturesComeFromDeviceRoot_data();
    void picturesComeFromDeviceRoot();
    void writesFromOtherThreadsLandOnGuiThread();
};

void TestTouchDisplayTest::passesAfterFiveDistinctTargets_data()
{
    QTest::addColumn<QList<int>>("touches");
    QTest::addColumn<bool>("passed");
    QTest::newRow("in order") << QList<int>{1, 2, 3, 4, 5} << true;
    QTest::newRow("any order") << QList<int>{5, 3, 1, 4, 2} << true;
    // Five touches but four distinct targets: counting touches instead of targets would pass this
    // row wrongly.
    QTest::newRow("one twice, one missing") << QList<int>{1, 2, 2, 3, 4} << false;
    QTest::newRow("four") << QList<int>{4, 3, 2, 1} << false;
}

void TestTouchDisplayTest::passesAfterFiveDistinctTargets()
{
    QFETCH(QList<int>, touches);
    QFETCH(bool, passed);
    TouchDisplayTest test;
    test.setTouchTestEnabled(true);
    for (int i = 0; i < touches.size(); ++i) {
        touch(test, touches.at(i));
        // Passed only with the last distinct target, never before.
        if (i + 1 < touches.size())
            QVERIFY(!test.touchTestPassed());
    }
    QCOMPARE(test.touchTestPassed(), passed);
}

void TestTouchDisplayTest::switchingOnClearsPreviousRun()
{
    TouchDisplayTest test;
    test.setTouchTestEnabled(true);
    for (int i = 1; i <= 5; ++i)
        touch(test, i);
    QVERIFY(test.touchTestPassed());

    // The spies start after the first run, so they count only what the second switching on causes.
    QSignalSpy r1(&test, &TouchDisplayTest::rectangle1Changed);
    QSignalSpy r5(&test, &TouchDisplayTest::rectangle5Changed);
    QSignalSpy enabled(&test, &TouchDisplayTest::touchTestEnabledChanged);
    // The test is already on, yet this call has to clear the five rectangles and announce itself
    // again.
    test.setTouchTestEnabled(true);
    QVERIFY(!test.touchTestPassed());
    for (int i = 1; i <= 5; ++i)
        QVERIFY(!test.property(QByteArray("rectangle" + QByteArray::number(i)).constData()).toBool());
    QCOMPARE(r1.count(), 1);
    QCOMPARE(r5.count(), 1);
    QCOMPARE(enabled.count(), 1);
}

void TestTouchDisplayTest::patternsOnlyWhileDisplayTestRuns()
{
    TouchDisplayTest test;
    QSignalSpy status(&test, &TouchDisplayTest::displayTestStatusChanged);
    test.setDisplayTestStatus(3);
    QCOMPARE(test.displayTestStatus(), 0);
    QCOMPARE(status.count(), 0);

    test.setDisplayTestEnable(true);
    // Neighbouring values differ, so the three writes give three signals. 7 is accepted as a
    // status although it has no picture.
    for (int pattern : {3, 7, 0}) {
        test.setDisplayTestStatus(pattern);
        QCOMPARE(test.displayTestStatus(), pattern);
    }
    QCOMPARE(status.count(), 3);
}

void TestTouchDisplayTest::picturesComeFromDeviceRoot_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QString>("picture");
    QTest::newRow("black") << 0 << QString();
    QTest::newRow("blue") << 4 << QString();
    QTest::newRow("first picture") << 5 << "/opt/QOVII_Linux_App/bin/ProductionTest/testimage1.png";
    QTest::newRow("second picture") << 6 << "/opt/QOVII_Linux_App/bin/ProductionTest/testimage2.png";
    QTest::newRow("unknown") << 7 << QString();
}

void TestTouchDisplayTest::picturesComeFromDeviceRoot()
{
    QFETCH(int, pattern);
    QFETCH(QString, picture);
    TestDeviceRoot root;
    TouchDisplayTest test;
    test.setDisplayTestEnable(true);
    test.setDisplayTestStatus(pattern);
    const QUrl url = test.displayTestPicture();
    // An empty expectation stands for a pattern without a picture file, and the row ends here.
    if (picture.isEmpty()) {
        QVERIFY(url.isEmpty());
        return;
    }
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toLocalFile(), root.path(picture));
}

void TestTouchDisplayTest::writesFromOtherThreadsLandOnGuiThread()
{
    TouchDisplayTest test;
    QThread *signalThread = nullptr;
    // A direct connection runs the lambda in the emitting thread. With the default type it would
    // be queued to this object's thread and would name the GUI thread whoever emitted.
    connect(&test, &TouchDisplayTest::touchTestEnabledChanged, this,
            [&signalThread] { signalThread = QThread::currentThread(); }, Qt::DirectConnection);
    QThread *worker = QThread::create([&test] {
        test.setTouchTestEnabled(true);
        test.setDisplayTestEnable(true);
        test.setDisplayTestStatus(2);
    });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    // wait() processes no events, so calls queued to this thread run only while QTRY_COMPARE spins
    // the event loop. The pattern was written last and is refused while the display test is off,
    // so seeing 2 means the earlier writes have landed too.
    QTRY_COMPARE(test.displayTestStatus(), 2);
    QVERIFY(test.touchTestEnabled());
    QCOMPARE(signalThread, QThread::currentThread());
}

QTEST_MAIN(TestTouchDisplayTest)
#include "tst_touchdisplaytest.moc"
