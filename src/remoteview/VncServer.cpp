#include "remoteview/VncServer.h"

#include "remoteview/ClientThread.h"
#include "remoteview/TcpServer.h"
#include "remoteview/VncClient.h"
#include "remoteview/VncManager.h"

#include <QMutex>
#include <QQuickWindow>
#include <QtMath>
#include <qpa/qplatformcursor.h>

#include <algorithm>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

// Qt Gui's reader of the bound OpenGL framebuffer (exported, declared in no public header).
QImage qt_gl_read_framebuffer(const QSize &size, bool alpha_format, bool include_alpha);

namespace {

QHostAddress peerAddress(qintptr socketDescriptor)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getpeername(int(socketDescriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return QHostAddress();
    return QHostAddress(reinterpret_cast<const sockaddr *>(&address));
}

} // namespace

// What the render thread, the viewers' threads and the GUI thread share.
struct VncServer::Frames {
    mutable QMutex frameMutex;
    QImage frame; // replaced whole on each grab, never written in place

    // The window, the running connections and the push interval.
    mutable QMutex stateMutex;
    QPointer<QWindow> window;
    std::vector<VncClient *> clients;
    int interval = 30;
};

VncServer::VncServer(int port, QWindow *window)
    : m_window(window)
    , m_frames(std::make_shared<Frames>())
{
    m_frames->window = window;
    m_frames->interval = VncManager::timerInterval();

    QPlatformCursorImage arrow(nullptr, nullptr, 0, 0, 0, 0);
    arrow.set(Qt::ArrowCursor);
    m_cursorImage = arrow.image()->copy();
    m_cursorHotSpot = arrow.hotspot();

    m_tcpServer = new TcpServer(this);
    connect(m_tcpServer, &TcpServer::connectionRequested, this, &VncServer::newConnection);
    // A port outside the 16-bit range was refused by the manager already.
    m_tcpServer->listen(QHostAddress::Any, quint16(port));
}

VncServer::~VncServer()
{
    stopGrabbing();
    {
        QMutexLocker lock(&m_frames->stateMutex);
        m_frames->window = nullptr;
    }
    // Every connection ends on its own thread; a thread is never deleted while it runs. The
    // connections only ever wait for their sockets, so each ends promptly once asked.
    for (ClientThread *thread : qAsConst(m_threads)) {
        thread->disconnect(this);
        thread->quit();
    }
    for (ClientThread *thread : qAsConst(m_threads))
        thread->wait();
    qDeleteAll(m_threads);
    m_threads.clear();
}

int VncServer::serverPort() const
{
    return m_tcpServer->serverPort();
}

QWindow *VncServer::window() const
{
    QMutexLocker lock(&m_frames->stateMutex);
    return m_frames->window.data();
}

QImage VncServer::frameBuffer() const
{
    QMutexLocker lock(&m_frames->frameMutex);
    return m_frames->frame;
}

QByteArray VncServer::password() const
{
    return VncManager::password();
}

int VncServer::timerInterval() const
{
    QMutexLocker lock(&m_frames->stateMutex);
    return m_frames->interval;
}

void VncServer::setTimerInterval(int ms)
{
    QMutexLocker lock(&m_frames->stateMutex);
    m_frames->interval = ms;
    // Each connection changes its timer on its own thread.
    for (VncClient *client : m_frames->clients)
        client->setTimerInterval(ms);
}

bool VncServer::isGrabbing() const
{
    return bool(m_renderConnection);
}

void VncServer::attachClient(VncClient *client)
{
    QMutexLocker lock(&m_frames->stateMutex);
    m_frames->clients.push_back(client);
    // An interval set while the connection was being made still reaches it.
    client->setTimerInterval(m_frames->interval);
}

void VncServer::detachClient(VncClient *client)
{
    QMutexLocker lock(&m_frames->stateMutex);
    auto &clients = m_frames->clients;
    clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
}

bool VncServer::isRefused(const QHostAddress &address) const
{
    return m_loginThrottle.refusedFor(address) > 0;
}

void VncServer::loginFailed(const QHostAddress &address)
{
    m_loginThrottle.failed(address);
}

void VncServer::loginSucceeded(const QHostAddress &address)
{
    m_loginThrottle.succeeded(address);
}

void VncServer::newConnection(qintptr socketDescriptor)
{
    // Connections that never authenticate would each hold a thread until their time limit:
    // beyond a few, one of them is closed, so that a flood of silent or failing connections
    // stays bounded. The failed and stalled ones go first, so that a viewer whose handshake
    // is moving still gets in, however slow its steps.
    QList<ClientThread *> waiting;
    for (ClientThread *thread : qAsConst(m_threads)) {
        if (!thread->isAuthenticated() && !thread->isEnding())
            waiting.append(thread);
    }
    // A connection from an address refused for its failed logins is told so by its client
    // (at the security step); until then it is the first to give way.
    const bool refused = isRefused(peerAddress(socketDescriptor));
    while (waiting.size() >= MaxWaitingConnections) {
        const auto victim = std::min_element(waiting.begin(), waiting.end(),
                                             &ClientThread::givesWayBefore);
        if (refused && !(*victim)->hasFailed()) {
            ::close(int(socketDescriptor));
            return;
        }
        (*victim)->end();
        waiting.erase(victim);
    }

    auto *thread = new ClientThread(socketDescriptor, this);
    if (refused)
        thread->markFailed();
    m_threads.append(thread);
    startGrabbing();
    connect(thread, &QThread::finished, this, &VncServer::connectionEnded);
    thread->start();
}

void VncServer::connectionEnded()
{
    auto *thread = qobject_cast<ClientThread *>(sender());
    if (!thread)
        return;
    m_threads.removeOne(thread);
    if (m_threads.isEmpty())
        stopGrabbing();
    // Finished means its run() has returned; the wait only collects the thread.
    thread->quit();
    thread->wait();
    delete thread;
    emit clientFinished();
}

void VncServer::startGrabbing()
{
    auto *quick = qobject_cast<QQuickWindow *>(m_window.data());
    if (!quick || m_renderConnection)
        return;
    // The grab runs on the render thread while the window's context is current. The functor
    // holds the shared frames, so a grab still running when the server goes stays valid.
    std::shared_ptr<Frames> frames = m_frames;
    m_renderConnection = connect(
        quick, &QQuickWindow::afterRendering, quick, [frames, quick] { grab(*frames, quick); },
        Qt::DirectConnection);
    // A first frame without waiting for a change of the scene.
    QMetaObject::invokeMethod(quick, "update", Qt::QueuedConnection);
}

void VncServer::stopGrabbing()
{
    if (m_renderConnection)
        disconnect(m_renderConnection);
    m_renderConnection = QMetaObject::Connection();
}

void VncServer::updateFrameBuffer()
{
    if (auto *quick = qobject_cast<QQuickWindow *>(window()))
        grab(*m_frames, quick);
}

QImage VncServer::readFrame(QQuickWindow *window)
{
    const qreal ratio = window->devicePixelRatio();
    const QSize size(qRound(window->width() * ratio), qRound(window->height() * ratio));
    if (size.isEmpty())
        return QImage();
    QImage image = qt_gl_read_framebuffer(size, false, false);
    if (!image.isNull() && image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
    return image;
}

void VncServer::grab(Frames &frames, QQuickWindow *window)
{
    QImage image = readFrame(window);
    if (image.isNull())
        return;
    {
        QMutexLocker lock(&frames.frameMutex);
        frames.frame = image;
    }
    QMutexLocker lock(&frames.stateMutex);
    for (VncClient *client : frames.clients)
        client->markDirty();
}
