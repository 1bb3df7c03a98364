#pragma once

#include "remoteview/LoginThrottle.h"
#include "remoteview/VncClientHost.h"

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <atomic>
#include <memory>

class ClientThread;
class QQuickWindow;
class TcpServer;
class VncClient;

// Serves one OpenGL Qt Quick window to VNC viewers on one TCP port. Lives on the GUI thread;
// each viewer gets its own ClientThread. While at least one viewer is connected, the window's
// frame is read from its OpenGL framebuffer after every rendering (on the render thread) and
// all viewers share that picture.
class VncServer : public QObject, public VncClientHost
{
    Q_OBJECT

public:
    VncServer(int port, QWindow *window);
    ~VncServer() override;

    // The listening port; 0 when listening failed (the port was taken).
    int serverPort() const;

    // VncClientHost: safe to call from the viewers' threads.
    QWindow *window() const override;
    QImage frameBuffer() const override;
    QByteArray password() const override;
    int timerInterval() const override;
    int handshakeLimit() const override { return m_handshakeLimit.load(); }
    bool isRefused(const QHostAddress &address) const override;
    void loginFailed(const QHostAddress &address) override;
    void loginSucceeded(const QHostAddress &address) override;

    // Failed logins per address of this server's viewers; its limits can be changed.
    LoginThrottle &loginThrottle() { return m_loginThrottle; }

    // The time a connection that starts later has to authenticate.
    void setHandshakeLimit(int ms) { m_handshakeLimit = ms; }

    // Connections still in the handshake at one time; beyond it the failed, the stalled and
    // those furthest behind give way to newer ones (ClientThread::givesWayBefore).
    static constexpr int MaxWaitingConnections = 8;

    // The push interval of every running connection and of those that start later.
    void setTimerInterval(int ms);

    // Whether frames are grabbed (from the first viewer until the last has gone).
    bool isGrabbing() const;
    // Connections whose thread is still listed (accepted and not yet ended).
    int clientCount() const { return m_threads.size(); }

    // The standard arrow cursor: image and hot spot, taken once at construction.
    QImage cursorImage() const { return m_cursorImage; }
    QPoint cursorHotSpot() const { return m_cursorHotSpot; }

    // Called by a connection's thread around its event loop.
    void attachClient(VncClient *client);
    void detachClient(VncClient *client);

    // The window's current frame in RGB32, read from the bound OpenGL framebuffer; null when
    // there is none. For the render thread right after a rendering, with the context current.
    static QImage readFrame(QQuickWindow *window);

public slots:
    // Reads the window's current frame from the bound OpenGL framebuffer; for the render
    // thread right after a rendering, with the window's context current.
    void updateFrameBuffer();

signals:
    // A viewer's connection ended and its thread was deleted.
    void clientFinished();

private:
    struct Frames;

    void newConnection(qintptr socketDescriptor);
    void connectionEnded();
    void startGrabbing();
    void stopGrabbing();
    static void grab(Frames &frames, QQuickWindow *window);

    TcpServer *m_tcpServer = nullptr;
    QPointer<QWindow> m_window;
    QList<ClientThread *> m_threads;
    // Shared with the render thread's connection, which keeps it alive while a grab that
    // started before the disconnection is still running.
    std::shared_ptr<Frames> m_frames;
    QMetaObject::Connection m_renderConnection;
    QImage m_cursorImage;
    QPoint m_cursorHotSpot;
    std::atomic<int> m_handshakeLimit{DefaultHandshakeLimit};
    LoginThrottle m_loginThrottle;
};
