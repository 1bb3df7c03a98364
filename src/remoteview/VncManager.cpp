/*
 * Keeps the list of running VNC servers and the settings new ones start with. Windows arrive
 * through addWindow(), called directly or, while the manager is enabled, by the scan in
 * setEnabled() and the application-wide event filter. The static operations work on one lazily
 * made instance that owns the servers. The password has a mutex because viewer threads read it;
 * the server list has no lock and belongs to the GUI thread.
 */
#include "remoteview/VncManager.h"

#include "device/PersistentSettings.h"
#include "remoteview/VncServer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace {

// The factory password, used when neither the environment nor the settings name one.
const QByteArray FactoryPassword = QByteArrayLiteral("Kolm482");
const QString PasswordGroup = QStringLiteral("RemoteView");
const QString PasswordKey = QStringLiteral("Password");

VncManager *s_instance = nullptr;

bool isTcpPort(int port)
{
    return port >= 0 && port <= 65535;
}

} // namespace

// Environment bytes are taken unchanged, while text from the settings is encoded as UTF-8.
QByteArray VncManager::configuredPassword()
{
    const QByteArray fromEnvironment = qgetenv("QVNC_GL_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromSettings = managers::PersistentSettings::getInstance()->readValueFromFile(
        PasswordGroup, PasswordKey);
    if (!fromSettings.isEmpty())
        return fromSettings.toUtf8();
    return FactoryPassword;
}

// An unusable value falls back to the default instead of being clamped: 70000 gives 5900.
int VncManager::portFromEnvironment()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("QVNC_GL_PORT", &ok);
    return ok && isTcpPort(port) ? port : DefaultPort;
}

// A number that is too small is raised, not rejected: 5 gives 10, while text that is no number
// gives 30.
int VncManager::timerIntervalFromEnvironment()
{
    bool ok = false;
    const int interval = qEnvironmentVariableIntValue("QVNC_GL_TIMER_INTERVAL", &ok);
    return ok ? qMax(MinimumTimerInterval, interval) : DefaultTimerInterval;
}

// A static function because qAddPostRoutine() takes a plain function pointer. Deleting is harmless
// if the instance is already gone.
void VncManager::destroyInstance()
{
    delete s_instance;
}

VncManager *VncManager::instance()
{
    if (!s_instance) {
        s_instance = new VncManager;
        // Servers end with the application object, while their threads can still be joined.
        qAddPostRoutine(destroyInstance);
    }
    return s_instance;
}

VncManager::VncManager()
    : m_name(QStringLiteral("VNC Server for VOLQ"))
{
    m_port = portFromEnvironment();
    m_timerInterval = timerIntervalFromEnvironment();
    m_password = configuredPassword();
}

// Deleting a server waits for its connection threads, so this returns only when they have ended.
VncManager::~VncManager()
{
    if (m_enabled && qApp)
        qApp->removeEventFilter(this);
    qDeleteAll(m_servers);
    m_servers.clear();
    if (s_instance == this)
        s_instance = nullptr;
}

// Turning off only stops windows from being picked up automatically; servers already running go on
// until their windows are removed.
void VncManager::setEnabled(bool on)
{
    VncManager *self = instance();
    if (self->m_enabled == on)
        return;
    self->m_enabled = on;
    if (!on) {
        qApp->removeEventFilter(self);
        return;
    }
    // Windows already on screen may not get another expose event soon, so they are added here; the
    // others are caught by the filter when they appear.
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isExposed())
            addWindow(window, -1);
    }
    qApp->installEventFilter(self);
}

bool VncManager::isEnabled()
{
    return instance()->m_enabled;
}

bool VncManager::addWindow(QWindow *window, int port)
{
    VncManager *self = instance();
    if (!window || !window->inherits("QQuickWindow") || !window->supportsOpenGL())
        return false;
    if (port > 65535)
        return false;
    for (VncServer *server : qAsConst(self->m_servers)) {
        // Port 0 is left out of the comparison because servers that could not listen all report 0.
        if (server->window() == window || (port > 0 && server->serverPort() == port))
            return false;
    }
    // Searches upward from the base port: with 5900 and 5901 held by this manager's servers, the
    // window gets 5902. Running past 65535 ends in a refusal.
    if (port < 0) {
        port = self->m_port;
        auto taken = [self](int candidate) {
            for (VncServer *server : qAsConst(self->m_servers)) {
                if (server->serverPort() == candidate)
                    return true;
            }
            return false;
        };
        while (taken(port))
            ++port;
        if (!isTcpPort(port))
            return false;
    }
    auto *server = new VncServer(port, window);
    self->m_servers.append(server);
    emit self->windowServed(window, server->serverPort());
    return true;
}

void VncManager::removeWindow(QWindow *window)
{
    VncManager *self = instance();
    for (int i = 0; i < self->m_servers.size(); ++i) {
        if (self->m_servers.at(i)->window() == window) {
            // Taken out of the list before it is deleted, so the list never holds a dead pointer.
            // The loop can stop here because a window has at most one server.
            delete self->m_servers.takeAt(i);
            return;
        }
    }
}

void VncManager::removeAllWindows()
{
    // Tests the pointer instead of calling instance(), so that cleaning up does not create a
    // manager.
    if (!s_instance)
        return;
    qDeleteAll(s_instance->m_servers);
    s_instance->m_servers.clear();
}

QList<QWindow *> VncManager::windows()
{
    QList<QWindow *> result;
    for (VncServer *server : qAsConst(instance()->m_servers))
        result.append(server->window());
    return result;
}

VncServer *VncManager::server(QWindow *window)
{
    // Needed because a server whose window is gone reports null and would otherwise match.
    if (!window)
        return nullptr;
    for (VncServer *server : qAsConst(instance()->m_servers)) {
        if (server->window() == window)
            return server;
    }
    return nullptr;
}

int VncManager::serverPort(QWindow *window)
{
    VncServer *s = server(window);
    return s ? s->serverPort() : -1;
}

int VncManager::port()
{
    return instance()->m_port;
}

// Numbers outside the port range are ignored. The value is the start of later automatic choices;
// running servers keep their ports.
void VncManager::setPort(int port)
{
    if (isTcpPort(port))
        instance()->m_port = port;
}

int VncManager::timerInterval()
{
    return instance()->m_timerInterval;
}

// Running servers get the new interval too and pass it on to their connections; the member serves
// those made later.
void VncManager::setTimerInterval(int ms)
{
    VncManager *self = instance();
    ms = qMax(MinimumTimerInterval, ms);
    if (ms == self->m_timerInterval)
        return;
    self->m_timerInterval = ms;
    for (VncServer *server : qAsConst(self->m_servers))
        server->setTimerInterval(ms);
}

QString VncManager::name()
{
    return instance()->m_name;
}

void VncManager::setName(const QString &name)
{
    instance()->m_name = name;
}

QByteArray VncManager::password()
{
    VncManager *self = instance();
    // The copy is made while the lock is held, so a reader never sees a password half replaced.
    QMutexLocker lock(&self->m_passwordMutex);
    return self->m_password;
}

// Takes effect at the next login check; viewers already authenticated stay connected.
void VncManager::setPassword(const QByteArray &password)
{
    VncManager *self = instance();
    QMutexLocker lock(&self->m_passwordMutex);
    self->m_password = password;
}

// Windows are exposed repeatedly; addWindow() refuses those already served, so no extra
// bookkeeping is needed. The type check makes the cast valid, and the event is passed on, never
// swallowed.
bool VncManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched->isWindowType())
        addWindow(static_cast<QWindow *>(watched), -1);
    return QObject::eventFilter(watched, event);
}
