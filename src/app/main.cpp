#include "app/QtApplicationManager.h"
#include "app/TerminationSignalHandler.h"
#include "platform/SimulatedCm33.h"
#include "platform/SystemCommandRunner.h"

#include <QUrl>

int main(int argc, char *argv[])
{
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    qputenv("QT_VIRTUALKEYBOARD_LAYOUT_PATH", "qrc:/KeyboardLayouts");
    qputenv("QT_LOGGING_RULES", "*.debug=false;qml=false");

    auto *app = new managers::QtApplicationManager(argc, argv);
    TerminationSignalHandler termination(app);
    // On a desktop the co-processor is simulated in this process; the link finds it as its
    // platform devices. It stays until the process ends, as the link does.
    if (platform::SystemCommandRunner::instance().isSimulated())
        new platform::SimulatedCm33();

    if (app->createEngine() != 0)
        return -1;
    app->init();
    if (app->loadQml(QUrl(QStringLiteral("qrc:/qml_src/MainWindow.qml"))) != 0)
        return -1;

    const int code = app->execApplication();
    const int result = managers::QtApplicationManager::runExitAction(code);
    // No event loop runs any more: the managers are left as they are when the process ends.
    app->deleteLater();
    return result;
}
