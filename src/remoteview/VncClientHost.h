#pragma once

#include <QByteArray>
#include <QImage>

class QHostAddress;
class QWindow;

// What a client connection needs of the server that accepted it: the served window, the last
// grabbed frame, the password and the push interval. Called from the connection's own thread,
// so implementations hand out copies and keep these safe to read from there.
class VncClientHost
{
public:
    virtual ~VncClientHost() = default;

    // Null once the window is gone; then the connection stops reading its viewer.
    virtual QWindow *window() const = 0;
    // A copy of the last frame in RGB32, in device pixels; null before the first grab.
    virtual QImage frameBuffer() const = 0;
    // The password a viewer must prove; read at each authentication.
    virtual QByteArray password() const = 0;
    // Milliseconds between update pushes for connections that start now.
    virtual int timerInterval() const = 0;

    // Milliseconds a new connection has to authenticate before it is closed.
    static constexpr int DefaultHandshakeLimit = 10000;
    virtual int handshakeLimit() const { return DefaultHandshakeLimit; }

    // Failed logins per peer address: whether the address is refused now (after too many
    // failures), and what a login from it gave. Without a throttle every address may try.
    virtual bool isRefused(const QHostAddress &) const { return false; }
    virtual void loginFailed(const QHostAddress &) {}
    virtual void loginSucceeded(const QHostAddress &) {}
};
