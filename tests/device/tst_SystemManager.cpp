/*
 * Tests the system manager singleton: the identification taken from uname(), the operating mode
 * with its signal, and the address lookup for a named network interface. The tests get the object
 * from getInstance() and delete it themselves. Since init() removes a leftover instance before
 * each test, the checks of starting values hold whatever ran earlier.
 */
#include "device/SystemManager.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <sys/utsname.h>
#include <thread>

using managers::SystemManager;

class TestSystemManager : public QObject
{
    Q_OBJECT
private slots:
    void init() { delete SystemManager::existingInstance(); }
    void cleanupTestCase() { delete SystemManager::existingInstance(); }

    void identificationFromTheSystem();
    void operatingModeEmitsEveryTime();
    void operatingModeFromOtherThreadReachesReceiverQueued();
    void ipAddress_data();
    void ipAddress();
    void newInstanceAfterDestruction();
};

void TestSystemManager::identificationFromTheSystem()
{
    struct utsname name = {};
    QCOMPARE(::uname(&name), 0);
    SystemManager *system = SystemManager::getInstance();
    QCOMPARE(system->sysname(), QString::fromUtf8(name.sysname));
    QCOMPARE(system->nodename(), QString::fromUtf8(name.nodename));
    QCOMPARE(system->release(), QString::fromUtf8(name.release));
    QCOMPARE(system->version(), QString::fromUtf8(name.version));
    QCOMPARE(system->machine(), QString::fromUtf8(name.machine));
    // Fixed whatever machine runs the program (here x86-64).
    QCOMPARE(system->architecture(), QString("Arm64"));
    QCOMPARE(system->operatingMode(), 0);
    // The release is taken from the system at first but can be overridden by the setter.
    system->setRelease("6.1-test");
    QCOMPARE(system->release(), QString("6.1-test"));
}

void TestSystemManager::operatingModeEmitsEveryTime()
{
    SystemManager *system = SystemManager::getInstance();
    QSignalSpy spy(system, &SystemManager::operatingModeChanged);
    // The second call repeats the value and must still emit, so receivers cannot take the signal
    // as proof of a change.
    system->setOperatingMode(3);
    system->setOperatingMode(3);
    system->setOperatingMode(0);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(1).at(0).toInt(), 3);
    QCOMPARE(spy.at(2).at(0).toInt(), 0);
    QCOMPARE(system->operatingMode(), 0);
}

void TestSystemManager::operatingModeFromOtherThreadReachesReceiverQueued()
{
    SystemManager *system = SystemManager::getInstance();
    QObject receiver;
    QThread *seenOn = nullptr;
    int mode = -1;
    connect(system, &SystemManager::operatingModeChanged, &receiver, [&](int m) {
        seenOn = QThread::currentThread();
        mode = m;
    });
    // The setter runs, and emits, on a plain std::thread. As the receiver belongs to the test's
    // thread, the automatic connection queues the call instead of running the lambda there.
    std::thread maintenance([system] { system->setOperatingMode(2); });
    maintenance.join();
    // The value is visible as soon as the thread is joined, but the lambda has to wait for the
    // event loop, which QTRY_COMPARE keeps running until mode changes from -1 to 2.
    QCOMPARE(system->operatingMode(), 2);
    QTRY_COMPARE(mode, 2);
    QCOMPARE(seenOn, QThread::currentThread());
}

void TestSystemManager::ipAddress_data()
{
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QStringList>("expected"); // any of these
    QTest::newRow("loopback") << "lo" << QStringList { "127.0.0.1", "::1" };
    // An interface that cannot be found gives a dash, not an empty string.
    QTest::newRow("missing") << "qovii-none0" << QStringList { "-" };
    QTest::newRow("empty name") << "" << QStringList { "-" };
}

void TestSystemManager::ipAddress()
{
    QFETCH(QString, interfaceName);
    QFETCH(QStringList, expected);
    SystemManager *system = SystemManager::getInstance();
    QCOMPARE(system->networkInterfaceName(), QString("eth0"));
    system->setNetworkInterfaceName(interfaceName);
    const QString address = system->getIpAdress();
    QVERIFY2(expected.contains(address), qPrintable(address));
    // Callable from QML through the meta-object.
    QString viaMeta;
    // invokeMethod() finds the method by its name as text and returns false if it is not
    // invokable, so renaming it would break callers that the compiler does not check.
    QVERIFY(QMetaObject::invokeMethod(system, "getIpAdress", Q_RETURN_ARG(QString, viaMeta)));
    QCOMPARE(viaMeta, address);
}

// getInstance() must notice that the old object was deleted and build a new one, with the mode
// back at 0 instead of 5.
void TestSystemManager::newInstanceAfterDestruction()
{
    SystemManager *first = SystemManager::getInstance();
    first->setOperatingMode(5);
    delete first;
    SystemManager *second = SystemManager::getInstance();
    QCOMPARE(second->operatingMode(), 0);
}

QTEST_GUILESS_MAIN(TestSystemManager)
#include "tst_SystemManager.moc"
