/*
 * Checks that MeasurementData and MeasurementSaveInfo survive being wrapped in a QVariant and sent
 * by signal to an object on another thread, and that wrong payloads are refused. Sender emits on
 * the test's thread, Receiver unwraps on its own and counts the outcomes. The test waits for those
 * counts, ends the thread and reads the received records after that. A second test pins enum
 * numbers, looked up by name, and the defaults of the method settings.
 */
#include "measurement/MeasurementData.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementMethodSettings.h"
#include "measurement/MeasurementSaveInfo.h"

#include <QThread>
#include <QtTest>

#include <atomic>

// Receives records through queued connections, as the measurement engine does.
class Receiver : public QObject
{
    Q_OBJECT
public:
    MeasurementData data;
    MeasurementSaveInfo save;
    // Counted on the receiver's thread, polled on the test's.
    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
public slots:
    void startMeasurement(QVariant v)
    {
        // A refused payload must leave data as it was, since the test still expects the first
        // record there after the wrong one.
        MeasurementData::fromVariant(v, data) ? ++accepted : ++refused;
    }
    void saveMeasurement(QVariant v)
    {
        MeasurementSaveInfo::fromVariant(v, save) ? ++accepted : ++refused;
    }
};

class Sender : public QObject
{
    Q_OBJECT
signals:
    void startMeasurement(QVariant data);
    void saveMeasurement(QVariant data);
};

class TestMeasurementRecords : public QObject
{
    Q_OBJECT
private slots:
    void queuedAcrossThreads();
    void enumValues();
};

void TestMeasurementRecords::queuedAcrossThreads()
{
    QThread thread;
    Receiver receiver;
    // With the receiver living on another thread, the automatic connections below deliver through
    // that thread's event loop.
    receiver.moveToThread(&thread);
    thread.start();
    Sender sender;
    connect(&sender, &Sender::startMeasurement, &receiver, &Receiver::startMeasurement);
    connect(&sender, &Sender::saveMeasurement, &receiver, &Receiver::saveMeasurement);

    MeasurementData startStop;
    startStop.methodType = MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP;
    emit sender.startMeasurement(startStop.toVariant());
    MeasurementSaveInfo info;
    info.dir = "/mnt/mntuser/data/Measurements";
    info.name = "M1";
    info.start = QDateTime::currentDateTime();
    emit sender.saveMeasurement(info.toVariant());
    // Wrong payloads are refused and do not overwrite what was received.
    emit sender.startMeasurement(QVariant(42));
    emit sender.saveMeasurement(startStop.toVariant());
    // Two good and two wrong payloads make four; quitting before all have arrived could leave
    // queued ones undelivered.
    QTRY_COMPARE(receiver.accepted + receiver.refused, 4);
    thread.quit();
    // Once wait() returns, the receiver's thread no longer writes the records, which have no lock
    // of their own.
    thread.wait();

    QCOMPARE(receiver.accepted.load(), 2);
    QCOMPARE(receiver.refused.load(), 2);
    QCOMPARE(receiver.data.methodType, 1);
    // Only methodType was set by the sender, so these checks cover the defaults of the other
    // fields.
    QCOMPARE(receiver.data.storageTime, int64_t(0));
    QVERIFY(!receiver.data.triggerEnable && !receiver.data.autoRepeat);
    QVERIFY(receiver.data.triggerChannelId.isNull());
    QVERIFY(receiver.data.triggerChannelName.isEmpty());
    QCOMPARE(receiver.data.triggerChannelLevel, 0.0);
    QCOMPARE(receiver.save.name, QString("M1"));
    QVERIFY(receiver.save.comment.isEmpty());
    QCOMPARE(receiver.save.start, info.start);
    QCOMPARE(QString(QMetaType::typeName(qMetaTypeId<MeasurementData>())),
             QString("MeasurementData"));
    QCOMPARE(QString(QMetaType::typeName(qMetaTypeId<MeasurementSaveInfo>())),
             QString("MeasurementSaveInfo"));
}

void TestMeasurementRecords::enumValues()
{
    const QMetaObject &mo = MeasurementEnums::staticMetaObject;
    const QMetaEnum status = mo.enumerator(mo.indexOfEnumerator("MeasurementStatus"));
    QCOMPARE(status.keyToValue("STATUS_UNKNOWN"), 255);
    const QMetaEnum method = mo.enumerator(mo.indexOfEnumerator("measurementMethod"));
    QCOMPARE(method.keyToValue("MEASUREMENT_METHOD_TYPE_ONLINE_MEASUREMENT"), 7);
    const QMetaEnum rate = mo.enumerator(mo.indexOfEnumerator("StorageRate"));
    // Counts the keys, so adding or removing a storage rate fails here until the number is
    // adapted.
    QCOMPARE(rate.keyCount(), 15);
    MeasurementMethodSettings settings;
    QCOMPARE(settings.method, 0);
    QCOMPARE(settings.triggerLevel, 0.0);
}

QTEST_GUILESS_MAIN(TestMeasurementRecords)
#include "tst_measurementrecords.moc"
