#pragma once

// Shared pieces of the remote-view tests: a window that records the input it receives, a host
// that serves a fixed frame for it, and a listening server that hands each viewer to a client
// connection (on its own thread, as the live server does, or on the test's thread).

#include "remoteview/VncClient.h"
#include "remoteview/VncClientHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
        QMutexLocker lock(&m_mutex);
        return m_frame;
    }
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
inline bool runRfbPeer(quint16 port, const QJsonArray &script, const QByteArray &password,
                       const QString &outDir, QJsonArray *steps, QString *error)
{
    QProcess p;
    p.start("python3", {QStringLiteral(QOVII_SOURCE_DIR "/tests/remoteview/rfbpeer.py"),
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
