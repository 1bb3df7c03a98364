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
    // The pre-GUI step runs here once; the start-up manager's ticks must not run it (and the
    // post-GUI step) again while a test holds the objects of the first run.
    if (auto *startUp = m_app->findChild<StartUpManager *>())
        QObject::disconnect(startUp, nullptr, m_app, nullptr);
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
