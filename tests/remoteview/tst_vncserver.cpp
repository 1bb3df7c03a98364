#include "TestDeviceRoot.h"
#include "VncFixtures.h"
#include "remoteview/VncManager.h"
#include "remoteview/VncServer.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// The live server against real OpenGL Qt Quick windows: the test runs under its own Xvfb with
// the xcb platform and Mesa's software OpenGL (offscreen has no OpenGL), and a Python viewer
// connects to the served ports.
namespace {

const QByteArray Password = "Kolm482";

// A blue screen with a red button that turns green when tapped.
const char SceneQml[] = R"(
import QtQuick 2.15
Rectangle {
    width: 800; height: 480; color: "#2040c0"
    Rectangle {
        x: 100; y: 100; width: 200; height: 100; color: "#c02020"
        MouseArea { anchors.fill: parent; onClicked: parent.color = "#20c040" }
    }
}
)";

QJsonObject step(const char *op, QJsonObject fields = {})
{
    fields.insert("op", QString::fromLatin1(op));
    return fields;
}

QJsonObject pollPixel(int x, int y, QJsonArray rgb)
{
    return step("poll", {{"x", x}, {"y", y}, {"rgb", rgb}});
}

const QJsonArray Blue{0x20, 0x40, 0xc0}, Red{0xc0, 0x20, 0x20}, Green{0x20, 0xc0, 0x40};

// A served window with the scene; null when this machine offers no OpenGL.
std::unique_ptr<QQuickWindow> sceneWindow(QQmlEngine &engine)
{
    auto window = std::make_unique<QQuickWindow>();
    QQmlComponent component(&engine);
    component.setData(SceneQml, QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item)
        return nullptr;
    item->setParent(window.get());
    item->setParentItem(window->contentItem());
    window->resize(800, 480);
    window->setFlags(Qt::FramelessWindowHint);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

// Connects to the port and resets the connection at once, before anything is read.
bool connectAndReset(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const linger reset{1, 0};
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                    && ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset) == 0;
    ::close(fd);
    return ok;
}

// Connections that never get past the version: they connect, optionally send their own
// version, and then say nothing. Counts the ones the server has closed.
class SilentPeers
{
public:
    SilentPeers(quint16 port, int count, bool sendVersion = false)
    {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QObject::connect(socket.get(), &QTcpSocket::disconnected, [this] { ++closed; });
            if (sendVersion) {
                QTcpSocket *s = socket.get();
                QObject::connect(s, &QTcpSocket::connected, [s] { s->write("RFB 003.003\n"); });
            }
            socket->connectToHost(QHostAddress::LocalHost, port);
            m_sockets.push_back(std::move(socket));
        }
    }

    int closed = 0;

private:
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

// Connections from ::1 that log in with a wrong password as fast as they can, each one again
// as soon as the server has closed it, until the flood is destroyed.
class WrongPasswordFlood
{
public:
    WrongPasswordFlood(quint16 port, int parallel)
        : m_port(port)
    {
        for (int i = 0; i < parallel; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket *s = socket.get();
            QObject::connect(s, &QTcpSocket::readyRead, [this, s] { read(s); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] { open(s); },
                             Qt::QueuedConnection);
            QObject::connect(s, &QTcpSocket::errorOccurred, s, [this, s] {
                if (s->state() == QAbstractSocket::UnconnectedState)
                    open(s);
            }, Qt::QueuedConnection);
            m_sockets.push_back(std::move(socket));
            open(s);
        }
    }

    int connections = 0; // made so far
    int failures = 0;    // wrong password answered
    int refusals = 0;    // refused for too many failures (with its reason) or closed unasked

private:
    void open(QTcpSocket *s)
    {
        if (s->state() != QAbstractSocket::UnconnectedState)
            return;
        s->setProperty("seen", 0);
        ++connections;
        s->connectToHost(QHostAddress::LocalHostIPv6, m_port);
    }

    void read(QTcpSocket *s)
    {
        const int seen = s->property("seen").toInt();
        if (seen == 0 && s->bytesAvailable() >= 12) {
            s->read(12);
            s->write("RFB 003.003\n");
            s->setProperty("seen", 1);
        }
        if (s->property("seen").toInt() == 1 && s->bytesAvailable() >= 4) {
            const QByteArray type = s->peek(4);
            if (RawViewer::u32(type) == 0) {
                ++refusals;
                s->setProperty("seen", 3);
            } else if (s->bytesAvailable() >= 20) {
                s->read(20);
                s->write(QByteArray(16, '\x5a')); // never the right answer
                s->setProperty("seen", 2);
            }
        }
        if (s->property("seen").toInt() == 2 && s->bytesAvailable() >= 4) {
            if (RawViewer::u32(s->read(4)) == 1)
                ++failures;
            s->setProperty("seen", 3);
        }
        if (s->property("seen").toInt() == 3)
            s->readAll();
    }

    quint16 m_port;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

// The first of three ports in a row that are free now. The servers count up from a base, so
// the ports come from below the range the system hands out for other sockets (which the other
// tests running beside take): a neighbour of a handed-out port may be taken the next moment.
quint16 freePort()
{
    int low = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        low = QString::fromLatin1(range.readAll()).split(QRegularExpression(QStringLiteral("\\s+"))).value(0).toInt();
    if (low < 12000)
        low = 32768;
    for (;;) {
        const auto base = quint16(10000 + QRandomGenerator::global()->bounded(low - 10000 - 3));
        bool free = true;
        for (int i = 0; i < 3 && free; ++i) {
            QTcpServer probe;
            free = probe.listen(QHostAddress::Any, quint16(base + i));
        }
        if (free)
            return base;
    }
}

} // namespace

class TestVncServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("QOVII_ROOT", m_root.root().toUtf8());
        if (!QOpenGLContext().create() || QGuiApplication::platformName() != QLatin1String("xcb"))
            m_noOpenGL = true;
    }

    void cleanup()
    {
        VncManager::setEnabled(false);
        VncManager::removeAllWindows();
        m_windows.clear();
    }

    void environment_data()
    {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<QByteArray>("interval");
        QTest::addColumn<int>("wantPort");
        QTest::addColumn<int>("wantInterval");
        QTest::newRow("unset") << QByteArray() << QByteArray() << 5900 << 30;
        QTest::newRow("set") << QByteArray("6010") << QByteArray("100") << 6010 << 100;
        QTest::newRow("short interval raised") << QByteArray("0") << QByteArray("5") << 0 << 10;
        QTest::newRow("not numbers") << QByteArray("vnc") << QByteArray("fast") << 5900 << 30;
        QTest::newRow("port too large") << QByteArray("65536") << QByteArray("10") << 5900 << 10;
        QTest::newRow("port negative") << QByteArray("-1") << QByteArray("-4") << 5900 << 10;
    }

    void environment()
    {
        QFETCH(QByteArray, port);
        QFETCH(QByteArray, interval);
        QFETCH(int, wantPort);
        QFETCH(int, wantInterval);
        setOrUnset("QVNC_GL_PORT", port);
        setOrUnset("QVNC_GL_TIMER_INTERVAL", interval);
        QCOMPARE(VncManager::portFromEnvironment(), wantPort);
        QCOMPARE(VncManager::timerIntervalFromEnvironment(), wantInterval);
        qunsetenv("QVNC_GL_PORT");
        qunsetenv("QVNC_GL_TIMER_INTERVAL");
    }

    void password_data()
    {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QByteArray>("setting"); // empty: no settings file
        QTest::addColumn<QByteArray>("want");
        QTest::newRow("factory default") << QByteArray() << QByteArray() << QByteArray("Kolm482");
        QTest::newRow("setting") << QByteArray() << QByteArray("fromFile") << QByteArray("fromFile");
        QTest::newRow("environment over setting") << QByteArray("env-pass") << QByteArray("fromFile")
                                                  << QByteArray("env-pass");
        QTest::newRow("empty environment") << QByteArray("") << QByteArray("fromFile")
                                           << QByteArray("fromFile");
    }

    void password()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, setting);
        QFETCH(QByteArray, want);
        setOrUnset("QVNC_GL_PASSWORD", environment);
        const QString file = QStringLiteral("/mnt/mntuser/config/PersistentSettings.json");
        QFile::remove(m_root.path(file));
        if (!setting.isEmpty())
            QVERIFY(m_root.writeFile(file, "{\"RemoteView\": {\"Password\": \"" + setting + "\"}}"));
        QCOMPARE(VncManager::configuredPassword(), want);
        qunsetenv("QVNC_GL_PASSWORD");
        QFile::remove(m_root.path(file));
    }

    void timerIntervalIsRaisedAndKept()
    {
        VncManager::setTimerInterval(3);
        QCOMPARE(VncManager::timerInterval(), 10);
        VncManager::setTimerInterval(30);
        QCOMPARE(VncManager::timerInterval(), 30);
    }

    void refusedWindows()
    {
        requireOpenGL();
        QQuickWindow *served = addScene();
        QVERIFY(served);
        const int port = VncManager::serverPort(served);
        QVERIFY(port > 0);

        QWindow plain;
        QQuickWindow noGl;
        noGl.setSurfaceType(QSurface::RasterSurface);
        QQuickWindow *other = addScene(false);
        QVERIFY(!VncManager::addWindow(nullptr));
        QVERIFY(!VncManager::addWindow(&plain));
        QVERIFY(!VncManager::addWindow(&noGl));
        QVERIFY(!VncManager::addWindow(served));
        QVERIFY(!VncManager::addWindow(other, port)); // another server listens there
        QVERIFY(!VncManager::addWindow(other, 70000));
        QCOMPARE(VncManager::serverPort(other), -1);
        QCOMPARE(VncManager::serverPort(&plain), -1);
        QCOMPARE(VncManager::windows(), (QList<QWindow *>{served}));
    }

    void portsCountUpFromTheBase()
    {
        requireOpenGL();
        const quint16 base = freePort();
        VncManager::setPort(base);
        QQuickWindow *first = addScene(false);
        QQuickWindow *second = addScene(false);
        QQuickWindow *third = addScene(false);
        QVERIFY(VncManager::addWindow(first, base));
        QVERIFY(VncManager::addWindow(second, base + 1));
        QVERIFY(VncManager::addWindow(third));
        QCOMPARE(VncManager::serverPort(third), base + 2);

        // A window that goes leaves its server listed without a window.
        m_windows.erase(m_windows.begin() + 1);
        QCOMPARE(VncManager::windows(), (QList<QWindow *>{first, nullptr, third}));
        VncManager::removeWindow(first);
        QCOMPARE(VncManager::windows(), (QList<QWindow *>{nullptr, third}));
    }

    void enablingServesExposedWindows()
    {
        requireOpenGL();
        VncManager::setPort(freePort());
        QQuickWindow *shown = addScene(false);
        VncManager::setEnabled(true);
        VncManager::setEnabled(true);
        QCOMPARE(VncManager::windows(), (QList<QWindow *>{shown}));
        // A window exposed later is served on the next port while enabled, not after.
        QQuickWindow *later = addScene(false);
        QCOMPARE(VncManager::serverPort(later), VncManager::serverPort(shown) + 1);
        VncManager::setEnabled(false);
        QQuickWindow *afterwards = addScene(false);
        QCOMPARE(VncManager::serverPort(afterwards), -1);
        QCOMPARE(VncManager::windows().size(), 2);
    }

    void viewerSeesTheWindowAndTapsIt()
    {
        requireOpenGL();
        QQuickWindow *window = addScene();
        VncServer *server = VncManager::server(window);
        QVERIFY(!server->isGrabbing());
        QSignalSpy finished(server, &VncServer::clientFinished);

        QJsonArray steps;
        QVERIFY2(runPeer(server, {step("handshake"), pollPixel(10, 10, Blue), pollPixel(150, 150, Red),
                                  step("pointer", {{"mask", 1}, {"x", 150}, {"y", 150}}),
                                  step("pointer", {{"mask", 0}, {"x", 150}, {"y", 150}}),
                                  // Answered only once the tap's rendering was grabbed.
                                  step("request", {{"incremental", 1}}), step("update"),
                                  pollPixel(150, 150, Green)},
                         &steps),
                 qPrintable(m_error));
        const QJsonObject hs = steps.at(0).toObject();
        QCOMPARE(hs.value("result").toInt(), 0);
        QCOMPARE(hs.value("width").toInt(), 800);
        QCOMPARE(hs.value("height").toInt(), 480);
        const QJsonObject rect = steps.last().toObject().value("rects").toArray().at(0).toObject();
        QCOMPARE(QSize(rect.value("w").toInt(), rect.value("h").toInt()), QSize(800, 480));
        QCOMPARE(server->frameBuffer().format(), QImage::Format_RGB32);

        // Grabbing ends with the last viewer and starts again with the next one.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QVERIFY(!server->isGrabbing());
        QCOMPARE(server->clientCount(), 0);
        QVERIFY2(runPeer(server, {step("handshake"), pollPixel(150, 150, Green)}), qPrintable(m_error));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
        QVERIFY(!server->isGrabbing());
    }

    void wrongPasswordIsRefused()
    {
        requireOpenGL();
        VncManager::setPassword("other");
        QQuickWindow *window = addScene();
        QJsonArray steps;
        const bool ok = runPeer(VncManager::server(window), {step("handshake"), step("expect_closed")}, &steps);
        VncManager::setPassword(Password);
        QVERIFY2(ok, qPrintable(m_error));
        QCOMPARE(steps.at(0).toObject().value("result").toInt(), 1);
        QCOMPARE(steps.at(1).toObject().value("closed").toBool(), true);
    }

    void pushIntervalBoundsTheUpdates()
    {
        requireOpenGL();
        VncManager::setTimerInterval(100);
        QQuickWindow *window = addScene();
        QJsonArray script{step("handshake")};
        for (int i = 0; i < 5; ++i)
            script << step("request") << step("update");
        QJsonArray steps;
        const bool ok = runPeer(VncManager::server(window), script, &steps);
        VncManager::setTimerInterval(30);
        QVERIFY2(ok, qPrintable(m_error));
        // Updates leave on the push timer's beats. A beat that comes late on a loaded machine
        // shortens the gap after it (seen: the first update 40 ms late), so the bound is on the
        // whole span: four gaps take at least three intervals. Without the interval (or with
        // the default 30 ms) the five updates come within a fraction of that.
        QCOMPARE(steps.size(), 6); // the handshake and five updates
        const double first = steps.at(1).toObject().value("time").toDouble();
        const double last = steps.at(5).toObject().value("time").toDouble();
        const double span = last - first;
        QVERIFY2(span >= 0.3, qPrintable(QStringLiteral("five updates within %1 s").arg(span)));
    }

    void serverEndsWithAViewerConnected()
    {
        requireOpenGL();
        QQuickWindow *window = addScene();
        VncServer *server = VncManager::server(window);
        QProcess peer;
        peer.start(peerPython(), {QStringLiteral(QOVII_SOURCE_DIR "/tests/remoteview/rfbpeer.py"),
                               QString::number(server->serverPort()), QString::fromLatin1(Password),
                               // No handshake: the removal may come while it would still run.
                               R"([{"op": "expect_closed"}])", m_out.path()});
        QTRY_VERIFY_WITH_TIMEOUT(server->clientCount() == 1 && server->isGrabbing(), 30000);
        // Its thread is stopped and waited for, not destroyed while it runs.
        VncManager::removeWindow(window);
        QCOMPARE(VncManager::serverPort(window), -1);
        QVERIFY(peer.waitForFinished(60000));
        const QJsonObject out = QJsonDocument::fromJson(peer.readAllStandardOutput()).object();
        QVERIFY2(out.value("ok").toBool(), out.value("error").toString().toUtf8());
        QCOMPARE(out.value("steps").toArray().at(0).toObject().value("closed").toBool(), true);
    }

    // A viewer that resets its connection before the version reaches it leaves no thread.
    void resetViewersLeaveNoThread()
    {
        RecorderWindow window;
        VncServer server(0, &window);
        QVERIFY(server.serverPort() > 0);
        QSignalSpy finished(&server, &VncServer::clientFinished);
        for (int i = 0; i < 40; ++i)
            QVERIFY(connectAndReset(quint16(server.serverPort())));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 40, 30000);
        QCOMPARE(server.clientCount(), 0);
    }

    // Connections that never authenticate are bounded: beyond a few the oldest are closed at
    // once, and a viewer still gets in while the rest are held open.
    void silentFloodIsBounded()
    {
        VncManager::setPassword(Password);
        RecorderWindow window;
        VncServer server(0, &window);
        server.setHandshakeLimit(600000); // only the bound closes connections here
        const quint16 port = quint16(server.serverPort());
        SilentPeers flood(port, 40);
        const int kept = VncServer::MaxWaitingConnections;
        QTRY_VERIFY_WITH_TIMEOUT(flood.closed == 40 - kept && server.clientCount() == kept, 30000);

        QJsonArray steps;
        QVERIFY2(runRfbPeer(port, {step("handshake")}, Password, m_out.path(), &steps, &m_error),
                 qPrintable(m_error));
        QCOMPARE(steps.at(0).toObject().value("result").toInt(), 0);
        QCOMPARE(steps.at(0).toObject().value("width").toInt(), window.width());
        QVERIFY(flood.closed <= 40 - kept + 1); // at most one more gave way to the viewer
    }

    // After a few wrong passwords from one address, that address is refused with a reason,
    // even with the right password, while another address still logs in.
    void failedLoginsRefuseTheAddress()
    {
        VncManager::setPassword(Password);
        RecorderWindow window;
        VncServer server(0, &window);
        const quint16 port = quint16(server.serverPort());
        LoginThrottle::Limits limits;
        limits.failures = 3;
        limits.firstRefusal = 600000; // outlasts the test
        server.loginThrottle().setLimits(limits);
        for (int i = 0; i < 3; ++i) {
            RawViewer viewer(QHostAddress::LocalHostIPv6, port);
            QVERIFY(viewer.isOpen());
            const RawViewer::Login login = viewer.login("wrong");
            QCOMPARE(login.security, 2u);
            QCOMPARE(login.result, 1u);
            QVERIFY(viewer.waitClosed());
        }
        RawViewer refused(QHostAddress::LocalHostIPv6, port);
        const RawViewer::Login login = refused.login(Password);
        QCOMPARE(login.security, 0u);
        QCOMPARE(login.reason, QByteArray("Too many authentication failures"));
        QVERIFY(refused.waitClosed());

        RawViewer other(QHostAddress::LocalHost, port);
        const RawViewer::Login in = other.login(Password);
        QCOMPARE(in.result, 0u);
        QCOMPARE(in.serverInit.size(), 24 + 32);
        QVERIFY(server.loginThrottle().refusedFor(QHostAddress::LocalHostIPv6) > 0);
    }

    // A refused address cannot push out handshakes that are moving: when they take all places,
    // its connection is closed as soon as it is accepted.
    void refusedAddressGivesWayToMovingHandshakes()
    {
        VncManager::setPassword(Password);
        RecorderWindow window;
        VncServer server(0, &window);
        server.setHandshakeLimit(600000); // only the bound closes connections here
        const quint16 port = quint16(server.serverPort());
        LoginThrottle::Limits limits;
        limits.failures = 1;
        limits.firstRefusal = 600000;
        server.loginThrottle().setLimits(limits);
        {
            RawViewer guesser(QHostAddress::LocalHostIPv6, port);
            QCOMPARE(guesser.login("wrong").result, 1u);
            QVERIFY(guesser.waitClosed());
        }
        std::vector<std::unique_ptr<RawViewer>> viewers;
        QList<QByteArray> challenges;
        for (int i = 0; i < VncServer::MaxWaitingConnections; ++i) {
            viewers.push_back(std::make_unique<RawViewer>(QHostAddress::LocalHost, port));
            QCOMPARE(viewers.back()->read(12), QByteArray("RFB 003.003\n"));
            QVERIFY(viewers.back()->send("RFB 003.003\n"));
            QCOMPARE(RawViewer::u32(viewers.back()->read(4)), 2u);
            challenges << viewers.back()->read(16);
        }
        RawViewer refused(QHostAddress::LocalHostIPv6, port);
        QVERIFY(refused.isOpen());
        QCOMPARE(refused.read(12), QByteArray()); // closed before the version
        for (int i = 0; i < VncServer::MaxWaitingConnections; ++i) {
            QVERIFY(viewers[i]->send(RawViewer::answer(challenges.at(i), Password)));
            QCOMPARE(RawViewer::u32(viewers[i]->read(4)), 0u);
        }
    }

    // A flood of wrong passwords from one address neither goes on guessing nor pushes out a
    // viewer from elsewhere that takes its time over each handshake step.
    void wrongPasswordFloodLeavesASlowViewerIn()
    {
        VncManager::setPassword(Password);
        RecorderWindow window;
        VncServer server(0, &window);
        const quint16 port = quint16(server.serverPort());
        WrongPasswordFlood flood(port, 2 * VncServer::MaxWaitingConnections);
        const int allowed = server.loginThrottle().limits().failures;
        QTRY_VERIFY_WITH_TIMEOUT(flood.failures >= allowed, 30000);

        // Between its steps the flood makes far more connections than may wait at once.
        auto pause = [&] {
            const int until = flood.connections + 4 * VncServer::MaxWaitingConnections;
            return QTest::qWaitFor([&] { return flood.connections >= until; }, 30000);
        };
        RawViewer slow(QHostAddress::LocalHost, port);
        QCOMPARE(slow.read(12), QByteArray("RFB 003.003\n"));
        QVERIFY(pause());
        QVERIFY(slow.send("RFB 003.003\n"));
        QCOMPARE(RawViewer::u32(slow.read(4)), 2u);
        const QByteArray challenge = slow.read(16);
        QCOMPARE(challenge.size(), 16);
        QVERIFY(pause());
        QVERIFY(slow.send(RawViewer::answer(challenge, Password)));
        QCOMPARE(RawViewer::u32(slow.read(4)), 0u);
        QVERIFY(pause());
        QVERIFY(slow.send(QByteArray(1, '\x01')));
        QCOMPARE(slow.read(24).left(4).toHex(), QByteArray("032001e0"));
        // The guessing stopped after the allowed failures (and the few already under way).
        QVERIFY(flood.refusals > 0);
        QVERIFY2(flood.failures <= allowed + 2 * VncServer::MaxWaitingConnections,
                 qPrintable(QStringLiteral("%1 wrong passwords checked").arg(flood.failures)));
    }

    // When too many connections wait, the ones that stalled give way before a handshake that
    // is moving, however long ago that one started.
    void stalledConnectionsGiveWayFirst()
    {
        VncManager::setPassword(Password);
        RecorderWindow window;
        VncServer server(0, &window);
        server.setHandshakeLimit(600000); // only the bound closes connections here
        const quint16 port = quint16(server.serverPort());
        RawViewer viewer(QHostAddress::LocalHost, port);
        QCOMPARE(viewer.read(12), QByteArray("RFB 003.003\n"));
        QVERIFY(viewer.send("RFB 003.003\n"));
        QCOMPARE(RawViewer::u32(viewer.read(4)), 2u);
        const QByteArray challenge = viewer.read(16);
        QCOMPARE(challenge.size(), 16);

        const int count = 3 * VncServer::MaxWaitingConnections;
        SilentPeers silent(port, count);
        // All but the allowed number have gone: the viewer or one more silent connection.
        const int gone = count + 1 - VncServer::MaxWaitingConnections;
        QTRY_VERIFY_WITH_TIMEOUT(server.clientCount() == VncServer::MaxWaitingConnections
                                     && silent.closed >= gone - 1, 30000);
        QVERIFY(viewer.send(RawViewer::answer(challenge, Password)));
        QCOMPARE(RawViewer::u32(viewer.read(4)), 0u);
        QTRY_COMPARE_WITH_TIMEOUT(silent.closed, gone, 30000);
    }

    // A connection that has not authenticated within the limit is closed, whether it said
    // nothing or only sent its version.
    void unauthenticatedConnectionsTimeOut()
    {
        RecorderWindow window;
        VncServer server(0, &window);
        QCOMPARE(server.handshakeLimit(), 10000);
        server.setHandshakeLimit(200);
        QSignalSpy finished(&server, &VncServer::clientFinished);
        SilentPeers silent(quint16(server.serverPort()), 3);
        SilentPeers versionOnly(quint16(server.serverPort()), 3, true);
        QTRY_VERIFY_WITH_TIMEOUT(silent.closed == 3 && versionOnly.closed == 3, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 6, 30000);
        QCOMPARE(server.clientCount(), 0);
    }

private:
    void requireOpenGL()
    {
        if (m_noOpenGL)
            QSKIP("No OpenGL here (Xvfb with Mesa is needed)");
    }

    // A new scene window, served on a free port unless serve is false.
    QQuickWindow *addScene(bool serve = true)
    {
        auto window = sceneWindow(m_engine);
        if (!window)
            return nullptr;
        QQuickWindow *w = window.get();
        m_windows.push_back(std::move(window));
        if (serve && !VncManager::addWindow(w, freePort()))
            return nullptr;
        return w;
    }

    bool runPeer(VncServer *server, const QJsonArray &script, QJsonArray *steps = nullptr)
    {
        return runRfbPeer(quint16(server->serverPort()), script, Password, m_out.path(), steps, &m_error);
    }

    static void setOrUnset(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    TestDeviceRoot m_root;
    QTemporaryDir m_out;
    QQmlEngine m_engine;
    std::vector<std::unique_ptr<QQuickWindow>> m_windows;
    QString m_error;
    bool m_noOpenGL = false;
};

// Starts a private X server for the test when Xvfb is installed; its process id, or -1.
static pid_t startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const std::string fd = std::to_string(fds[1]);
    const char *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Not the test's output: a test that aborts would leave the server holding it, and the
    // runner waiting for its end until the time limit.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    std::string display;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(fds[0]);
    if (display.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    qputenv("DISPLAY", QByteArray(":") + display.c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qunsetenv("QT_QUICK_BACKEND");
    return pid;
}

int main(int argc, char *argv[])
{
    const pid_t xvfb = startXvfb();
    int rc = 0;
    {
        QGuiApplication app(argc, argv);
        TestVncServer test;
        rc = QTest::qExec(&test, argc, argv);
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return rc;
}

#include "tst_vncserver.moc"
