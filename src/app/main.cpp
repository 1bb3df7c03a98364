#include "app/QtApplicationManager.h"
#include "app/SystemStateManager.h"
#include "app/TerminationSignalHandler.h"
#include "app/TestHolds.h"
#include "platform/DesktopKeyFilter.h"
#include "platform/DesktopWheelPinch.h"
#include "platform/SimulatedCm33.h"
#include "platform/SimulatedFrontPanel.h"
#include "platform/SimulatedUsbHost.h"
#include "platform/SystemCommandRunner.h"
#include "platform/UsbHostControlSocket.h"

#include <QTextCodec>
#include <QUrl>

#include <memory>

int main(int argc, char *argv[])
{
    // SIGINT and SIGTERM end in order from here on: a request that comes while the application
    // is being built waits for its event loop.
    TerminationSignalHandler::catchSignals();
    testholds::holdHere("start");
    // File names and local 8-bit texts are UTF-8; set once, before any thread can use the codec.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    qputenv("QT_VIRTUALKEYBOARD_LAYOUT_PATH", "qrc:/KeyboardLayouts");
    qputenv("QT_LOGGING_RULES", "*.debug=false;qml=false");

    auto *app = new managers::QtApplicationManager(argc, argv);
    TerminationSignalHandler termination(app);
    // On a desktop the co-processor is simulated in this process; the link finds it as its
    // platform devices.
    std::unique_ptr<platform::SimulatedCm33> simulator;
    if (platform::SystemCommandRunner::instance().isSimulated())
        simulator = std::make_unique<platform::SimulatedCm33>();
    // The PC on the USB device port, driven through run/usbhost.sock.
    std::unique_ptr<platform::UsbHostControlSocket> usbHost;
    if (simulator)
        usbHost = std::make_unique<platform::UsbHostControlSocket>(platform::SimulatedUsbHost::socketPath());
    // The keyboard's F1 to F4 and F5 (power key) reach the program as the simulated
    // co-processor's key frames.
    std::unique_ptr<platform::DesktopKeyFilter> keys;
    if (simulator && simulator->frontPanel()) {
        platform::SimulatedFrontPanel *panel = simulator->frontPanel();
        keys = std::make_unique<platform::DesktopKeyFilter>(
            [panel](std::uint8_t code) { panel->sendKey(code); });
        app->installEventFilter(keys.get());
    }
    // Without a touch screen the mouse wheel pinches the charts.
    std::unique_ptr<platform::DesktopWheelPinch> wheel;
    if (simulator) {
        wheel = std::make_unique<platform::DesktopWheelPinch>();
        app->installEventFilter(wheel.get());
    }

    if (app->createEngine() != 0)
        return -1;
    app->init();
    // A signal or the closed window ends as a power-off does, without powering anything off:
    // the user's channel configuration is the default template of the next start.
    termination.setOrderlyEnd([app] {
        if (managers::SystemStateManager *state = app->systemStateManager())
            state->endProgram();
        else
            QCoreApplication::quit();
    });
    if (app->loadQml(QUrl(QStringLiteral("qrc:/qml_src/MainWindow.qml"))) != 0)
        return -1;
    termination.watchWindow(app->mainWindow());
    app->startRemoteViewWhenAsked();

    const int code = app->execApplication();
    const int result = managers::QtApplicationManager::runExitAction(code);
    // No event loop runs any more: the managers are left as they are when the process ends.
    // Their threads and the simulated co-processor's are stopped first, the link's before the
    // co-processor it talks to: the exit handlers destroy what running threads still use.
    app->closeWindows();
    app->stopWorkerThreads();
    usbHost.reset();
    keys.reset();
    wheel.reset();
    simulator.reset();
    app->deleteLater();
    return result;
}
