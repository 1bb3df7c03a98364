/*
 * Checks the device information singleton through its Qt meta-object, so one loop covers its
 * properties by index, and then looks at two finer points: repeated writes and writes from a
 * foreign thread. Tests do not share an instance, because init() deletes the existing one and the
 * next getInstance() call supplies a new one. The threaded test depends on the main thread running
 * its event loop before results can be seen.
 */
#include "device/DeviceInformationHandle.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

using managers::DeviceInformationHandle;

class TestDeviceInformationHandle : public QObject
{
    Q_OBJECT
private slots:
    void init() { delete DeviceInformationHandle::existingInstance(); }
    void cleanupTestCase() { delete DeviceInformationHandle::existingInstance(); }

    void startsEmptyNotNull();
    void everyPropertyWritesAndNotifies();
    void sameTextTwiceNotifiesTwice();
    void writeFromOtherThreadLandsOnOwnerThread();
};

void TestDeviceInformationHandle::startsEmptyNotNull()
{
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
    const QMetaObject *meta = info->metaObject();
    // propertyOffset() is the index of the first property the class declares itself, so inherited
    // ones such as objectName are not counted. Adding or removing a property means changing this
    // 15.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 15);
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QString text = meta->property(i).read(info).toString();
        QVERIFY2(text.isEmpty() && !text.isNull(), meta->property(i).name());
    }
    // Qt treats QString() and QString("") as equal, so this compare cannot tell a null text from
    // an empty one. That is why isNull() is tested separately.
    QCOMPARE(info->OemInformation_ServicePage(), QString(""));
    QVERIFY(!info->OemInformation_WebPage().isNull());
}

// Every property's writer must land in that property and fire that property's signal only.
void TestDeviceInformationHandle::everyPropertyWritesAndNotifies()
{
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
    const QMetaObject *meta = info->metaObject();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVERIFY(property.hasNotifySignal());
        QCOMPARE(
            QByteArray(property.notifySignal().name()), QByteArray(property.name()) + "Changed");
        spies.push_back(std::make_unique<QSignalSpy>(info, property.notifySignal()));
    }
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString text = QString::fromLatin1(property.name()) + " value";
        QVERIFY(property.write(info, text)); // the C++ writer, as the settings store calls it
        // After property i is written, the spies up to i must stand at one and the later ones at
        // zero. With the third property, three spies show 1 and the other twelve 0, so a writer
        // that hits a neighbour fails in that same round.
        for (int j = meta->propertyOffset(); j <= i; ++j) {
            QCOMPARE(spies[j - meta->propertyOffset()]->count(), 1);
            QCOMPARE(meta->property(j).read(info).toString(),
                QString::fromLatin1(meta->property(j).name()) + " value");
        }
        for (int j = i + 1; j < meta->propertyCount(); ++j)
            QCOMPARE(spies[j - meta->propertyOffset()]->count(), 0);
    }
}

void TestDeviceInformationHandle::sameTextTwiceNotifiesTwice()
{
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
    QSignalSpy spy(info, &DeviceInformationHandle::DeviceInformation_SerialChanged);
    info->setDeviceInformation_Serial("4711");
    info->setDeviceInformation_Serial("4711");
    QCOMPARE(spy.count(), 2);
    QCOMPARE(info->DeviceInformation_Serial(), QString("4711"));
}

void TestDeviceInformationHandle::writeFromOtherThreadLandsOnOwnerThread()
{
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
    QThread *signalThread = nullptr;
    int count = 0;
    // A direct connection runs the lambda in the emitting thread, which is what signalThread has
    // to record. A queued one would run it on this object's thread whatever the emitter was.
    connect(
        info, &DeviceInformationHandle::DeviceInformation_TesterChanged, this,
        [&] {
            signalThread = QThread::currentThread();
            ++count;
        },
        Qt::DirectConnection);
    std::thread writer([info] {
        for (int i = 0; i < 100; ++i)
            info->setDeviceInformation_Tester(QString("T%1").arg(i));
    });
    writer.join();
    // Nothing changed on the writer's thread: the writes wait for the owner's event loop.
    QCOMPARE(count, 0);
    // QTRY_COMPARE processes events while it waits, which lets the pending writes run. They must
    // also keep their order, since T99 has to be the last text.
    QTRY_COMPARE(count, 100);
    QCOMPARE(signalThread, QThread::currentThread());
    QCOMPARE(info->DeviceInformation_Tester(), QString("T99"));
}

QTEST_GUILESS_MAIN(TestDeviceInformationHandle)
#include "tst_DeviceInformationHandle.moc"
