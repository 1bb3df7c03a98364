/*
 * Loads the gadget module, starts the USB driver shortly afterwards and passes the driver's events
 * on to the connection manager. The driver calls plain static functions, so the manager and the
 * cable flag live in file-wide atomics instead of members. Events cross to the manager's thread as
 * queued calls. Stopping runs the other way round: first the driver, then the module.
 */
#include "pclink/VelmorUSBListener.h"

#include "pclink/LumitabConnectionManager.h"
#include "pclink/UsbGadget.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <thread>

namespace {
// Shared with the driver's threads.
std::atomic<LumitabConnectionManager *> s_manager{nullptr};
std::atomic<bool> s_cableSignalled{false};

// The slot is looked up by name at run time, so renaming it in the manager breaks the call without
// a compile error. The driver's thread does not wait for the slot to run, and without a manager
// the event is dropped.
void queueOnManager(const char *slot)
{
    if (LumitabConnectionManager *manager = s_manager.load())
        QMetaObject::invokeMethod(manager, slot, Qt::QueuedConnection);
}
} // namespace

VelmorUSBListener::VelmorUSBListener(QObject *parent)
    : ICommDeviceListener(parent)
    , m_timer(new QTimer(this))
{
    // Null when the parent is not a connection manager; events are then dropped.
    s_manager = qobject_cast<LumitabConnectionManager *>(parent);
    s_cableSignalled = false;
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &VelmorUSBListener::init);
    // A module left from an earlier run goes before start loads it again.
    unloadGadgetModule();
    m_serial = QStringLiteral("370");
}

VelmorUSBListener::~VelmorUSBListener()
{
    usbGadgetClearDisconnectCallback(&VelmorUSBListener::onGadgetDisconnect);
    usbGadgetClearSetupCallback(&VelmorUSBListener::onGadgetSetup);
    usbGadgetClearSuspendCallback(&VelmorUSBListener::onGadgetSuspend);
    LumitabConnectionManager *manager = qobject_cast<LumitabConnectionManager *>(parent());
    s_manager.compare_exchange_strong(manager, nullptr);
}

void VelmorUSBListener::start()
{
    loadGadgetModule();
    // The driver starts 100 ms after the mount command, from the event loop. Another start within
    // that time only restarts the single-shot timer, so init runs once.
    m_timer->start(100);
}

void VelmorUSBListener::init()
{
    // Registered before the driver starts, so that its first events already find their callbacks.
    usbGadgetSetDisconnectCallback(&VelmorUSBListener::onGadgetDisconnect);
    usbGadgetSetSetupCallback(&VelmorUSBListener::onGadgetSetup);
    usbGadgetSetSuspendCallback(&VelmorUSBListener::onGadgetSuspend);
    // Named so that the bytes outlive the call that gets a pointer to them.
    const QByteArray serial = m_serial.toUtf8();
    usbGadgetStart(serial.constData(), &VelmorUSBListener::onGadgetConnect);
}

void VelmorUSBListener::stop()
{
    stopDriver();
    unloadGadgetModule();
}

void VelmorUSBListener::stopDriver()
{
    // Keeps a start that is still pending from bringing the driver up after the stop.
    m_timer->stop();
    // The bulk-sink thread may be waiting for this thread to work a telegram: the stop runs
    // beside it while this thread goes on serving such calls.
    std::atomic<bool> done{false};
    // The lambda refers to the local flag, so the thread must be joined before this method
    // returns.
    std::thread stopper([&done] {
        usbGadgetStop();
        done = true;
    });
    while (!done.load()) {
        // Only queued method calls are delivered, so timers and input wait until the driver has
        // stopped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QThread::msleep(2);
    }
    stopper.join();
}

void VelmorUSBListener::loadGadgetModule()
{
    QDir().mkpath(platform::devicePath(QStringLiteral("/dev/gadget")));
    auto &runner = platform::SystemCommandRunner::instance();
    runner.run(QStringLiteral("modprobe"), {QStringLiteral("gadgetfs")}, 30000);
    runner.run(QStringLiteral("mount"),
               {QStringLiteral("-t"), QStringLiteral("gadgetfs"), QStringLiteral("none"),
                platform::devicePath(QStringLiteral("/dev/gadget"))},
               30000);
}

void VelmorUSBListener::unloadGadgetModule()
{
    platform::SystemCommandRunner::instance().run(
        QStringLiteral("modprobe"), {QStringLiteral("-r"), QStringLiteral("gadgetfs")}, 30000);
}

void VelmorUSBListener::onGadgetConnect()
{
    queueOnManager("incomingUsbConnection");
}

void VelmorUSBListener::onGadgetSetup()
{
    // The exchange returns the old value, so of several setups in a row only the first reports the
    // cable. A suspend or disconnect re-arms it.
    if (!s_cableSignalled.exchange(true))
        queueOnManager("cableUSBConnected");
}

void VelmorUSBListener::onGadgetSuspend()
{
    s_cableSignalled = false;
}

void VelmorUSBListener::onGadgetDisconnect()
{
    // The driver's thread: the end is handled on the manager's thread, like the connect.
    queueOnManager("endUSBConnection");
    s_cableSignalled = false;
}
