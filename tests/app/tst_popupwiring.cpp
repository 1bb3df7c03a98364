// Every object of the composed program that can send a pop-up message reaches the pop-up queue:
// the application object after its pre-GUI and post-GUI steps, its object tree and the managers
// it holds outside that tree, each object whose class has the pop-up signal checked.
#include "DispatchApp.h"
#include "TestApp.h"
#include "app/BacklightManager.h"
#include "app/BatteryManager.h"
#include "app/FrontPannelManager.h"
#include "app/GuiManager.h"
#include "app/KeypadsManager.h"
#include "app/LanguageUpdateList.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "app/SystemStateManager.h"
#include "app/TouchDisplayTest.h"
#include "app/TouchMonitoring.h"
#include "channels/SensorDeviceManager.h"
#include "device/CM33PersistentSettings.h"
#include "device/DeviceInformationHandle.h"
#include "device/OpenAMPManager.h"
#include "device/PersistentSettings.h"
#include "device/SystemManager.h"
#include "inputs/AnalogAuxLibraryDataList.h"
#include "measurement/MeasurementManager.h"
#include "pclink/LumitabConnectionManager.h"
#include "storage/HandleMoveFilesToUSB.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/MountPartitionManager.h"
#include "storage/UdevManager.h"
#include "storage/UpdateManager.h"
#include "storage/UsbFileManager.h"
#include "storage/UsbManager.h"
#include "templates/DefaultTemplate.h"
#include "templates/HandleOpenTemplate.h"
#include "templates/HandleSaveTemplate.h"
#include "templates/TemplateChannelManager.h"

#include <QMetaMethod>
#include <QSet>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using managers::PopUpManager;
using managers::QtApplicationManager;

namespace {

const QByteArray kPopUpSignal =
        QMetaObject::normalizedSignature("signalPopUpMessage(QString,managers::MessageType,bool,managers::ModuleListCode,int)");

// A port no other process of the suite listens on, for this program's maintenance server.
QByteArray freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                       && ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    ::close(probe);
    return bound ? QByteArray::number(ntohs(address.sin_port)) : QByteArray("0");
}

// The objects of the composed program: the application object's tree and, with their trees,
// the managers it holds that live outside it (singletons without a parent, objects moved to a
// worker thread).
QList<QObject *> programObjects(QtApplicationManager *app)
{
    QList<QObject *> roots;
    roots << app
          << app->engine()
          << app->openAMPManager()
          << app->sensorDeviceManager()
          << app->internalStorageFileManager()
          << app->usbFileManager()
          << app->handleMoveFilesToUSB()
          << app->usbManager()
          << app->systemStateManager()
          << app->systemManager()
          << app->guiManager()
          << app->udevManager()
          << app->keypadsManager()
          << app->batteryManager()
          << app->updateManager()
          << app->measurementManager()
          << app->mountPartitionManager()
          << app->lumitabConnectionManager()
          << app->persistentSettings()
          << app->cm33PersistentSettings()
          << app->deviceInformationHandle()
          << app->handleOpenTemplate()
          << app->handleSaveTemplate()
          << app->templateChannelManager()
          << app->defaultTemplate()
          << app->analogAuxLibraryDataList()
          << app->languageUpdateList()
          << app->backlightManager()
          << app->touchDisplayTest()
          << app->touchMonitoring()
          << app->frontPannelManager();
    QSet<QObject *> seen;
    QList<QObject *> objects;
    for (QObject *root : roots) {
        if (!root)
            continue;
        QList<QObject *> tree{root};
        tree += root->findChildren<QObject *>();
        for (QObject *object : tree) {
            if (!seen.contains(object)) {
                seen.insert(object);
                objects << object;
            }
        }
    }
    return objects;
}

QString describe(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className())
           + (object->objectName().isEmpty() ? QString() : QLatin1Char(' ') + object->objectName());
}

} // namespace

class TestPopUpWiring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyPopUpSenderReachesThePopUpQueue();

private:
    QStringList m_reports;
    DispatchApp *m_fixture = nullptr;
};

void TestPopUpWiring::initTestCase()
{
    // The PC link and the maintenance server listen where no other test does.
    qputenv("QOVII_PCLINK_PORT", "0");
    qputenv("QOVII_MAINTENANCE_PORT", freePort());
    m_fixture = new DispatchApp(&m_reports);
    QVERIFY(m_fixture->ready());
    m_fixture->app()->initApplicationClassesPostGui();
    QVERIFY(m_fixture->app()->handleSaveTemplate());
}

void TestPopUpWiring::cleanupTestCase()
{
    if (m_fixture && m_fixture->app())
        m_fixture->app()->stopWorkerThreads();
    delete m_fixture;
}

// Found by the signal, not by a list of classes: a class given the signal later is checked as
// soon as the program makes one. Each sender's message, sent as the sender would, must arrive
// in the pop-up queue (shown or waiting).
void TestPopUpWiring::everyPopUpSenderReachesThePopUpQueue()
{
    QtApplicationManager *app = m_fixture->app();
    PopUpManager *popUps = app->popUpManager();
    QVERIFY(popUps);
    QStringList senders;
    QStringList unconnected;
    int number = 0;
    for (QObject *object : programObjects(app)) {
        const QMetaObject *meta = object->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // The forms without the defaulted arguments are the same signal.
            if (method.methodType() == QMetaMethod::Signal && method.name() == "signalPopUpMessage"
                && !(method.attributes() & QMetaMethod::Cloned) && method.methodSignature() != kPopUpSignal)
                unconnected << describe(object) + " (another signature: " + method.methodSignature() + ")";
        }
        const int index = meta->indexOfSignal(kPopUpSignal.constData());
        if (index < 0)
            continue;
        const QMetaMethod signal = meta->method(index);
        senders << describe(object);
        while (popUps->showMessage())
            popUps->closePopUpMessage();
        const QString text = QStringLiteral("wiring %1 %2").arg(describe(object)).arg(++number);
        QVERIFY(signal.invoke(object, Qt::DirectConnection, Q_ARG(QString, text),
                              Q_ARG(managers::MessageType, managers::Information), Q_ARG(bool, false),
                              Q_ARG(managers::ModuleListCode, managers::ModuleNone), Q_ARG(int, 0)));
        // A sender on another thread reaches the queue through the GUI thread's events.
        const auto arrived = [&] {
            if (popUps->message() == text)
                return true;
            for (const PopUpMessageEntry &waiting : popUps->queue())
                if (waiting.message == text)
                    return true;
            return false;
        };
        if (!QTest::qWaitFor(arrived, 10000))
            unconnected << describe(object);
    }
    while (popUps->showMessage())
        popUps->closePopUpMessage();
    QVERIFY2(unconnected.isEmpty(), qPrintable("not reaching the pop-up queue: " + unconnected.join(", ")));
    // The search reached the tree, the managers outside it and those on worker threads.
    for (const char *sender : {"managers::MeasurementoCsvHandler", "managers::SystemStateManager",
                               "MeasurementManager", "managers::HandleMoveFilesToUSB", "managers::HandleSaveTemplate"})
        QVERIFY2(senders.contains(QLatin1String(sender)), qPrintable(sender + (" not among " + senders.join(", "))));
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestPopUpWiring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_popupwiring.moc"
