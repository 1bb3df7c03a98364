#pragma once

// Shared pieces of the remote-view tests: a window that records the input it receives, a host
// that serves a fixed frame for it, and a listening server that hands each viewer to a client
// connection (on its own thread, as the live server does, or on the test's thread).

#include "remoteview/VncAuthentication.h"
#include "remoteview/VncClient.h"
#include "remoteview/VncClientHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QProcess>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QTcpServer>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

// One input event as the window saw it.
struct RecordedEvent {
    QEvent::Type type = QEvent::None;
    QPointF pos;
    Qt::MouseButtons buttons;
    Qt::MouseButton button = Qt::NoButton;
    QPoint angleDelta;
    int key = 0;
    QString text;
    Qt::KeyboardModifiers modifiers;
};

class RecorderWindow : public QWindow
{
public:
    RecorderWindow() { resize(800, 480); }

    QList<RecordedEvent> events;

protected:
    bool event(QEvent *e) override
    {
        RecordedEvent r;
        r.type = e->type();
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(e);
            r.pos = m->localPos();
            r.buttons = m->buttons();
            r.button = m->button();
            r.modifiers = m->modifiers();
            events.append(r);
            break;
        }
        case QEvent::Wheel: {
            auto *w = static_cast<QWheelEvent *>(e);
            r.pos = w->position();
            r.angleDelta = w->angleDelta();
            r.modifiers = w->modifiers();
            events.append(r);
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *k = static_cast<QKeyEvent *>(e);
            r.key = k->key();
            r.text = k->text();
            // As sent: QKeyEvent::modifiers() flips the bit of a modifier key's own event.
            r.modifiers = static_cast<QInputEvent *>(k)->modifiers();
            events.append(r);
            break;
        }
        default:
            break;
        }
        return QWindow::event(e);
    }
};

// A picture with smooth gradients and sharp blocks, so that a decoded JPEG can be compared
// with it and a misplaced or mis-ordered pixel shows.
inline QImage testFrame(int width = 800, int height = 480)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), 128);
    }
    QPainter p(&image);
    p.fillRect(QRect(width / 8, height / 8, width / 4, height / 4), QColor(220, 30, 30));
    p.fillRect(QRect(width / 2, height / 2, width / 3, height / 3), QColor(20, 40, 200));
    p.end();
    image.setPixel(0, 0, qRgb(0xff, 0x80, 0x40));
    return image;
}

// Mean absolute difference per colour channel of two pictures of one size.
inline double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 1e9;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += qAbs(qRed(p[col]) - qRed(q[col])) + qAbs(qGreen(p[col]) - qGreen(q[col]))
                + qAbs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

// Serves a fixed frame for a window in place of the live grab.
class FixedFrameHost : public VncClientHost
{
public:
    FixedFrameHost(QWindow *window, const QImage &frame, const QByteArray &password)
        : m_window(window), m_frame(frame), m_password(password)
    {
    }

    QWindow *window() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_window.data();
    }
    QImage frameBuffer() const override
    {
        ++m_frameReads;
        QMutexLocker lock(&m_mutex);
        return m_frame;
    }
    // How often connections took the frame: once at each of their pushes.
    int frameReads() const { return m_frameReads; }
    QByteArray password() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_password;
    }
    int timerInterval() const override { return m_interval; }
    int handshakeLimit() const override { return m_handshakeLimit; }

    void setFrame(const QImage &frame)
    {
        QMutexLocker lock(&m_mutex);
        m_frame = frame;
    }
    void forgetWindow()
    {
        QMutexLocker lock(&m_mutex);
        m_window = nullptr;
    }
    void setTimerInterval(int ms) { m_interval = ms; }
    void setHandshakeLimit(int ms) { m_handshakeLimit = ms; }

private:
    mutable QMutex m_mutex;
    QPointer<QWindow> m_window;
    QImage m_frame;
    QByteArray m_password;
    std::atomic<int> m_interval{30};
    std::atomic<int> m_handshakeLimit{DefaultHandshakeLimit};
    mutable std::atomic<int> m_frameReads{0};
};

// A connection's own thread: runs its client until the viewer goes.
class FixtureClientThread : public QThread
{
public:
    FixtureClientThread(qintptr descriptor, VncClientHost *host)
        : m_descriptor(descriptor), m_host(host)
    {
    }

    std::atomic<VncClient *> client{nullptr};

protected:
    void run() override
    {
        VncClient c(m_descriptor, m_host);
        QObject::connect(&c, &VncClient::disconnected, this, &QThread::quit, Qt::DirectConnection);
        client = &c;
        exec();
        client = nullptr;
    }

private:
    qintptr m_descriptor;
    VncClientHost *m_host;
};

// Listens on a free loopback port. Threaded: each viewer gets its own thread; otherwise
// onConnection receives the socket handle on the test's thread.
class FixtureServer : public QTcpServer
{
public:
    explicit FixtureServer(VncClientHost *host, bool threaded = true)
        : m_host(host), m_threaded(threaded)
    {
        listen(QHostAddress::LocalHost, 0);
    }

    ~FixtureServer() override
    {
        close();
        for (auto &t : threads) {
            t->quit();
            t->wait();
        }
    }

    std::function<void(qintptr)> onConnection;
    std::vector<std::unique_ptr<FixtureClientThread>> threads;

protected:
    void incomingConnection(qintptr handle) override
    {
        if (!m_threaded) {
            if (onConnection)
                onConnection(handle);
            return;
        }
        threads.push_back(std::make_unique<FixtureClientThread>(handle, m_host));
        threads.back()->start();
    }

private:
    VncClientHost *m_host;
    bool m_threaded;
};

// Runs the Python viewer (tests/remoteview/rfbpeer.py) with the steps against a port; false
// (and *error) when it failed. This thread's event loop keeps running meanwhile, so a server
// that accepts on it goes on serving.
// The interpreter for the Python peer: the system's, as the Python tests run under, when there
// is one. A version manager's shim first on PATH is a shell script chain that takes seconds per
// start on a loaded machine, and the peers start dozens of times.
inline QString peerPython()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStringLiteral("python3");
}

inline bool runRfbPeer(quint16 port, const QJsonArray &script, const QByteArray &password,
                       const QString &outDir, QJsonArray *steps, QString *error)
{
    QProcess p;
    p.start(peerPython(), {QStringLiteral(QOVII_SOURCE_DIR "/tests/remoteview/rfbpeer.py"),
                        QString::number(port), QString::fromLatin1(password),
                        QString::fromUtf8(QJsonDocument(script).toJson(QJsonDocument::Compact)),
                        outDir});
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 120000) {
        QCoreApplication::processEvents();
        p.waitForFinished(5);
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    const QByteArray out = p.readAllStandardOutput();
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    if (steps)
        *steps = result.value("steps").toArray();
    if (error) {
        *error = QStringLiteral("viewer failed: %1 %2")
                     .arg(QString::fromUtf8(out), QString::fromUtf8(p.readAllStandardError()));
    }
    return result.value("ok").toBool();
}

// A viewer on a plain socket that reads only when the test says so, so that it can stop
// reading altogether (a small receive buffer makes the server's writes pile up at once).
// While it waits it keeps this thread's events running, so a server on it goes on serving.
class RawViewer
{
public:
    RawViewer(const QHostAddress &host, quint16 port, int receiveBuffer = 0)
    {
        const bool v6 = host.protocol() == QAbstractSocket::IPv6Protocol;
        m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a4 {};
        sockaddr_in6 a6 {};
        sockaddr *address = nullptr;
        socklen_t length = 0;
        if (v6) {
            a6.sin6_family = AF_INET6;
            a6.sin6_port = htons(port);
            const Q_IPV6ADDR ip = host.toIPv6Address();
            memcpy(&a6.sin6_addr, ip.c, 16);
            address = reinterpret_cast<sockaddr *>(&a6);
            length = sizeof a6;
        } else {
            a4.sin_family = AF_INET;
            a4.sin_port = htons(port);
            a4.sin_addr.s_addr = htonl(host.toIPv4Address());
            address = reinterpret_cast<sockaddr *>(&a4);
            length = sizeof a4;
        }
        // The kernel completes a loopback connect; the server takes it later, on its loop.
        if (::connect(m_fd, address, length) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~RawViewer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawViewer(const RawViewer &) = delete;
    RawViewer &operator=(const RawViewer &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    bool send(const QByteArray &data)
    {
        qint64 sent = 0;
        while (m_fd >= 0 && sent < data.size()) {
            const ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent),
                                     MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                wait(POLLOUT);
            else
                return false;
        }
        return m_fd >= 0;
    }

    // n bytes; fewer when the server closed first (or after 30 s).
    QByteArray read(int n)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (m_fd >= 0 && out.size() < n && t.elapsed() < 30000) {
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, size_t(qMin<int>(n - out.size(), sizeof buffer)), 0);
            if (got > 0)
                out.append(buffer, int(got));
            else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                wait(POLLIN);
            else
                break; // closed or reset
        }
        return out;
    }

    // Reads until the server closes the connection; false when it stays open for 30 s.
    bool waitClosed()
    {
        QElapsedTimer t;
        t.start();
        while (m_fd >= 0 && t.elapsed() < 30000) {
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                wait(POLLIN);
            else if (got <= 0)
                return true; // closed or reset
        }
        return false;
    }

    // The handshake as a viewer does it, up to ServerInit when the password is right.
    struct Login {
        quint32 security = 0xffffffffu; // 2 VNC authentication, 0 refused (reason follows)
        QByteArray reason;
        quint32 result = 0xffffffffu; // 0 in, 1 wrong password
        QByteArray serverInit;
    };
    Login login(const QByteArray &password)
    {
        Login l;
        if (read(12) != "RFB 003.003\n" || !send("RFB 003.003\n"))
            return l;
        l.security = u32(read(4));
        if (l.security == 0) {
            l.reason = read(int(u32(read(4))));
            return l;
        }
        const QByteArray challenge = read(16);
        if (challenge.size() != 16 || !send(answer(challenge, password)))
            return l;
        l.result = u32(read(4));
        if (l.result != 0 || !send(QByteArray(1, '\x01')))
            return l;
        l.serverInit = read(24);
        if (l.serverInit.size() == 24)
            l.serverInit += read(int(u32(l.serverInit.mid(20))));
        return l;
    }

    static QByteArray answer(const QByteArray &challenge, const QByteArray &password)
    {
        const QByteArray right = VncAuthentication::expectedResponse(challenge, password);
        return right.size() == 16 ? right : QByteArray(16, '\0');
    }

    static quint32 u32(const QByteArray &b)
    {
        return b.size() >= 4 ? qFromBigEndian<quint32>(b.constData()) : 0xffffffffu;
    }

private:
    void wait(short events)
    {
        QCoreApplication::processEvents();
        pollfd p{m_fd, events, 0};
        ::poll(&p, 1, 5);
    }

    int m_fd = -1;
};
