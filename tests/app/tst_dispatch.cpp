/*
 * Feeds frames into the application object and compares the short report each of them leaves, such
 * as "frame 44 handled gui", with the expected one. The DispatchApp fixture is built once, reports
 * into m_reports and gives access to the application object. A table of single frames goes through
 * a direct call, while a second test posts frames from a worker thread and lets the event loop
 * deliver them. The report list is shared, so it is emptied before every test and row.
 */
#include "DispatchApp.h"
#include "TestApp.h"
#include "app/QtApplicationManager.h"

#include <QThread>
#include <QtTest>

using managers::QtApplicationManager;

// Frames of the co-processor reach their handler on the GUI thread by method id; unknown ids
// are ignored and frames shorter than their handler reads are dropped.
class TestDispatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { m_reports.clear(); }
    void frame_data();
    void frame();
    void framesInArrivalOrderFromAnotherThread();
    void cleanupTestCase();

private:
    DispatchApp *m_fixture = nullptr;
    // Borrowed from m_fixture, so only the fixture is deleted.
    QtApplicationManager *m_app = nullptr;
    QStringList m_reports;
};

void TestDispatch::initTestCase()
{
    m_fixture = new DispatchApp(&m_reports);
    QVERIFY(m_fixture->ready());
    m_app = m_fixture->app();
}

void TestDispatch::cleanupTestCase()
{
    delete m_fixture;
}

void TestDispatch::frame_data()
{
    QTest::addColumn<int>("methodID");
    // size is the length the frame claims, bytes is how many really come with it; they differ only
    // in the rows that test a wrong claim.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("0 unknown") << 0 << 0 << 0 << "ignored";
    QTest::newRow("52 is only sent") << 52 << 1 << 1 << "ignored";
    QTest::newRow("1 is only sent") << 1 << 2 << 2 << "ignored";
    QTest::newRow("key") << 44 << 1 << 1 << "handled gui";
    QTest::newRow("key without byte") << 44 << 0 << 0 << "dropped";
    // Pairs of rows pin the shortest accepted length: 23 needs 9 bytes and 8 are dropped, 39 needs
    // 18 and 17 are dropped.
    QTest::newRow("status") << 23 << 9 << 9 << "handled gui";
    QTest::newRow("short status") << 23 << 8 << 8 << "dropped";
    QTest::newRow("over-current") << 31 << 1 << 1 << "handled gui";
    QTest::newRow("over-current without byte") << 31 << 0 << 0 << "dropped";
    QTest::newRow("short CAN detection") << 35 << 1 << 1 << "dropped";
    QTest::newRow("CAN detection") << 35 << 2 << 2 << "handled gui";
    QTest::newRow("battery") << 39 << 18 << 18 << "handled gui";
    QTest::newRow("short battery") << 39 << 17 << 17 << "dropped";
    QTest::newRow("sensor firmware") << 45 << 1 << 1 << "handled gui";
    QTest::newRow("sensor firmware without byte") << 45 << 0 << 0 << "dropped";
    QTest::newRow("max CAN sensors, any payload") << 54 << 3 << 3 << "handled gui";
    QTest::newRow("max CAN sensors, none") << 54 << 0 << 0 << "handled gui";
    QTest::newRow("sample block") << 16 << 24 << 24 << "handled gui";
    QTest::newRow("sample block longer than it came") << 16 << 24 << 12 << "dropped";
    QTest::newRow("descriptor") << 9 << 40 << 40 << "handled gui";
    QTest::newRow("removed") << 11 << 4 << 4 << "handled gui";
    QTest::newRow("aux") << 15 << 8 << 8 << "handled gui";
    QTest::newRow("channels") << 37 << 8 << 8 << "handled gui";
    QTest::newRow("converter") << 53 << 8 << 8 << "handled gui";
    QTest::newRow("negative size") << 9 << -1 << 0 << "dropped";
}

void TestDispatch::frame()
{
    QFETCH(int, methodID);
    QFETCH(int, size);
    QFETCH(int, bytes);
    QFETCH(QString, outcome);
    QByteArray data(bytes, '\x01');
    if (methodID == 39)
        data = chargedBattery(bytes);
    // Shares its buffer with data until one of them is written; a write to data would detach it,
    // and the last comparison would then differ.
    const QByteArray sent = data;
    m_app->recivedDataFromCM33(methodID, size, data);
    QCOMPARE(m_reports, QStringList{QStringLiteral("frame %1 %2").arg(methodID).arg(outcome)});
    QCOMPARE(data, sent); // the caller's copy is never written
}

void TestDispatch::framesInArrivalOrderFromAnotherThread()
{
    // As the link thread delivers them: queued, one after the other.
    QThread *link = QThread::create([this] {
        // The 7 at the end has no handler, so its report also shows that an ignored frame keeps
        // its place behind the handled ones.
        for (int id : {44, 44, 39, 7})
            QMetaObject::invokeMethod(m_app, "recivedDataFromCM33", Qt::QueuedConnection,
                                      Q_ARG(int, id), Q_ARG(int, id == 39 ? 18 : 1),
                                      Q_ARG(QByteArray, id == 39 ? chargedBattery(18) : QByteArray(1, '\0')));
    });
    link->start();
    // Blocks the GUI thread, so all four calls are queued when it returns and none has run yet;
    // QTRY_COMPARE then runs the event loop that delivers them.
    QVERIFY(link->wait(5000));
    delete link;
    QTRY_COMPARE(m_reports.size(), 4);
    QCOMPARE(m_reports, (QStringList{"frame 44 handled gui", "frame 44 handled gui",
                                     "frame 39 handled gui", "frame 7 ignored"}));
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestDispatch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dispatch.moc"
