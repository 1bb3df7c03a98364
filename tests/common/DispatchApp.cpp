#include "DispatchApp.h"

#include "app/QtApplicationManager.h"
#include "app/StartUpManager.h"
#include "platform/SystemCommandRunner.h"

using managers::QtApplicationManager;

DispatchApp::DispatchApp(QStringList *reports)
{
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    m_app = QtApplicationManager::fromObject();
    m_ready = m_app && m_app->createEngine() == 0;
    if (!m_ready)
        return;
    m_app->init();
    // The pre-GUI step runs here, not from the start-up ticker, which would run it a second time
    // (a second set of managers) once the test's event loop has turned for its first tick.
    delete m_app->startUpManager();
    m_app->initApplicationClassesPreGui();
    QtApplicationManager::setTraceSink([reports](const QString &text) {
        if (text.startsWith(QStringLiteral("frame ")))
            *reports << text;
    });
}

DispatchApp::~DispatchApp()
{
    QtApplicationManager::setTraceSink({});
    platform::SystemCommandRunner::instance().setBackendOverride(0);
}
