#include "MaintenanceTestSupport.h"
#include "TestDeviceRoot.h"
#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/Data.h"
#include "Util/Common/ObjectLock.h"
#include "maintenance/Maintenance.h"
#include "maintenance/MaintenanceProtocol.h"
#include "maintenance/WebSocketServet.h"

#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>

using managers::Maintenance;
using managers::WebSocketServet;

namespace {

// How long a wait for an event may take before the test counts it as never coming: a bound
// for a hang, not a measured time.
constexpr int kEventBound = 20000;
const QString kFile = QStringLiteral("/opt/QOVII_Linux_App/maintenance/before.txt");

QByteArray masked(uint8_t first, const QByteArray &payload)
{
    QByteArray out(1, char(first));
    if (payload.size() < 126) {
        out.append(char(0x80 | payload.size()));
    } else {
        out.append(char(0x80 | 126));
        out.append(char(payload.size() >> 8)).append(char(payload.size() & 0xff));
    }
    const char key[] = "\x37\xfa\x21\x3d";
    out.append(key, 4);
    for (int i = 0; i < payload.size(); ++i)
        out.append(char(payload[i] ^ key[i % 4]));
    return out;
}

QByteArray cbor(std::shared_ptr<wrapper::List> list)
{
    uint8_t *encoded = nullptr;
    const uint32_t length = wrapper::encodeCbor(list, &encoded);
    const QByteArray out(reinterpret_cast<const char *>(encoded), int(length));
    delete[] encoded;
    return out;
}

QByteArray request(std::initializer_list<std::shared_ptr<wrapper::Obj>> nodes)
{
    return masked(0x82, cbor(maintenance::listOf(nodes)));
}

QByteArray upgradeRequest(uint16_t port)
{
    return QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:") + QByteArray::number(port)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
          "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: "
        + WebSocketServet::kProtocolName + "\r\n\r\n";
}

// A client on a bare socket that reads the server's answer head and frames.
class RawClient
{
public:
    explicit RawClient(uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }
    bool ended() const { return m_ended && m_buffer.isEmpty(); }
    bool send(const QByteArray &bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Waits up to milliseconds for bytes (or the end); false when none came.
    bool readable(int milliseconds)
    {
        if (!m_buffer.isEmpty() || m_ended)
            return true;
        pollfd p {m_fd, POLLIN, 0};
        if (::poll(&p, 1, milliseconds) <= 0)
            return false;
        fill();
        return true;
    }
    // The head of the answer to the upgrade request; empty when the connection ended first.
    QByteArray head()
    {
        while (!m_buffer.contains("\r\n\r\n") && fillWaiting()) {
        }
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return QByteArray();
        const QByteArray head = m_buffer.left(end);
        m_buffer.remove(0, end + 4);
        return head;
    }
    // The next whole frame (opcode, payload) if it has come; waits for it when wait is set.
    std::optional<QPair<int, QByteArray>> frame(bool wait)
    {
        for (;;) {
            if (m_buffer.size() >= 2) {
                int length = uchar(m_buffer[1]) & 0x7f;
                int header = 2;
                if (length == 126 && m_buffer.size() >= 4) {
                    length = uchar(m_buffer[2]) << 8 | uchar(m_buffer[3]);
                    header = 4;
                }
                if ((uchar(m_buffer[1]) & 0x7f) != 126 || header == 4) {
                    if (m_buffer.size() >= header + length) {
                        const QPair<int, QByteArray> out(uchar(m_buffer[0]) & 0x0f, m_buffer.mid(header, length));
                        m_buffer.remove(0, header + length);
                        return out;
                    }
                }
            }
            if (!wait || !fillWaiting())
                return std::nullopt;
        }
    }

private:
    void fill()
    {
        char bytes[65536];
        const ssize_t n = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n > 0)
            m_buffer.append(bytes, int(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            m_ended = true;
    }
    bool fillWaiting()
    {
        if (m_ended)
            return false;
        pollfd p {m_fd, POLLIN, 0};
        if (::poll(&p, 1, kEventBound) <= 0)
            return false;
        fill();
        return !m_ended || !m_buffer.isEmpty();
    }

    int m_fd = -1;
    QByteArray m_buffer;
    bool m_ended = false;
};

// A reply's text for the comparison: a binary message as its plain value, a close frame as
// its status.
QString shown(const QPair<int, QByteArray> &frame)
{
    if (frame.first == 0x8)
        return QStringLiteral("close %1").arg(frame.second.size() >= 2 ? uchar(frame.second[0]) << 8 | uchar(frame.second[1]) : 0);
    if (frame.first != 0x2)
        return QStringLiteral("opcode %1").arg(frame.first);
    const auto *bytes = reinterpret_cast<const uint8_t *>(frame.second.constData());
    const QVariant value = maintenancetest::value(wrapper::decodeCbor(bytes, uint32_t(frame.second.size())));
    return QString::fromLatin1(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

} // namespace

// The maintenance server with a client that sends requests and then a frame that breaks the
// protocol, or its own close frame: every request before that last frame is carried out and
// answered, then the close frame says why (the client's status, when it closed), whatever the
// last frame and however the bytes are split into writes. The request handler is held while the
// server reads the bytes, so the requests are still waiting when it comes to the last frame,
// whatever the machine's speed.
class TestBrokenFrames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void requestsBeforeTheLastFrame_data();
    void requestsBeforeTheLastFrame();

private:
    TestDeviceRoot *m_root = nullptr;
    WebSocketServet *m_server = nullptr;
};

void TestBrokenFrames::initTestCase()
{
    m_root = new TestDeviceRoot;
    // A free port for this process's server.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(probe);
    qputenv("QOVII_MAINTENANCE_PORT", QByteArray::number(ntohs(address.sin_port)));
    api::MiddlewareObjectDirectory::getInstance(); // a disconnect ends its touch test
    m_server = new WebSocketServet;
    m_server->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->port() != 0, kEventBound);
    QVERIFY(Maintenance::getInstance());
}

void TestBrokenFrames::cleanupTestCase()
{
    delete m_server;
    delete api::MiddlewareObjectDirectory::getInstance();
    delete m_root;
    qunsetenv("QOVII_MAINTENANCE_PORT");
}

void TestBrokenFrames::requestsBeforeTheLastFrame_data()
{
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<int>("status"); // of the server's close frame; 0: one without a status
    QTest::addColumn<bool>("upgrade"); // the upgrade request in the same bytes
    QTest::addColumn<int>("split"); // 0: one write, -1: a write per frame, n: pieces of n bytes
    QTest::addColumn<int>("pings"); // after the file's open, write and close
    QTest::addColumn<bool>("held"); // the handler held until the server came to the last frame

    const QByteArray ping = cbor(maintenance::listOf({maintenance::intNode(2)}));
    const QByteArray mask(4, '\0');
    const QList<QPair<const char *, QPair<QByteArray, int>>> kinds = {
        {"unknown opcode", {masked(0x83, "x"), 1002}},
        {"unknown control opcode", {masked(0x8b, ""), 1002}},
        {"continuation without a message", {masked(0x80, ping), 1002}},
        {"new message inside a message", {masked(0x02, ping) + masked(0x82, ping), 1002}},
        {"ping in pieces", {masked(0x09, "p"), 1002}},
        {"reserved bit", {masked(0xc2, ping), 1002}},
        {"unmasked request", {QByteArray::fromHex("8202") + ping, 1002}},
        {"ping of 126 bytes", {masked(0x89, QByteArray(126, 'p')), 1002}},
        {"close of 1 byte", {masked(0x88, "x"), 1002}},
        {"close status 1005", {masked(0x88, QByteArray::fromHex("03ed")), 1002}},
        {"close reason no UTF-8", {masked(0x88, QByteArray::fromHex("03e8c328")), 1007}},
        {"length of 2^63", {QByteArray::fromHex("82ff8000000000000000") + mask, 1009}},
        {"message longer than any request", {QByteArray::fromHex("82ff0000000000011170") + mask, 1009}},
        {"message in frames longer than any request",
         {masked(0x02, QByteArray(60000, 'x')) + masked(0x80, QByteArray(5536, 'y')), 1009}},
        // The client's own close frame: answered with its status once all before it is.
        {"client's close", {masked(0x88, QByteArray::fromHex("03e8")), 1000}},
        {"client's close 1001 with a reason", {masked(0x88, QByteArray::fromHex("03e9") + "bye"), 1001}},
        {"client's close without a status", {masked(0x88, ""), 0}},
        {"client's close inside a message", {masked(0x02, ping) + masked(0x88, QByteArray::fromHex("03e8")), 1000}},
    };
    for (const auto &kind : kinds) {
        const QByteArray &last = kind.second.first;
        const int status = kind.second.second;
        for (bool upgrade : {false, true}) {
            for (int split : {0, -1, 1, 5}) {
                const QString name = QStringLiteral("%1, %2%3")
                                         .arg(kind.first, upgrade ? "with the upgrade, " : "",
                                              split == 0   ? "one write"
                                                  : split < 0 ? "a write per frame"
                                                              : QStringLiteral("pieces of %1 bytes").arg(split));
                QTest::newRow(qPrintable(name)) << last << status << upgrade << split << 2 << true;
            }
        }
        // More requests than the server holds at once: it stops reading the client meanwhile.
        QTest::newRow(qPrintable(QStringLiteral("%1, with the upgrade, 60 requests").arg(kind.first)))
            << last << status << true << 0 << 57 << false;
    }
}

void TestBrokenFrames::requestsBeforeTheLastFrame()
{
    QFETCH(QByteArray, last);
    QFETCH(int, status);
    QFETCH(bool, upgrade);
    QFETCH(int, split);
    QFETCH(int, pings);
    QFETCH(bool, held);

    QVERIFY(m_root->writeFile(kFile, "old"));
    using maintenance::intNode;
    using maintenance::textNode;
    QList<QByteArray> frames = {
        request({intNode(10), textNode("before.txt")}),
        request({intNode(16), intNode(0), intNode(0), std::make_shared<wrapper::Data>(std::vector<uint8_t>{'n', 'e', 'w', '!'})}),
        request({intNode(12), intNode(0)}),
    };
    QStringList expected = {R"([11,0,3,"before.txt"])", "[17,0,0,4]", "[13,0]"};
    for (int i = 0; i < pings; ++i) {
        frames << request({intNode(2)});
        expected << "[3]";
    }
    frames << last;
    expected << QStringLiteral("close %1").arg(status);

    RawClient client(m_server->port());
    QVERIFY(client.connected());
    if (upgrade) {
        frames.prepend(upgradeRequest(m_server->port()));
    } else {
        QVERIFY(client.send(upgradeRequest(m_server->port())));
        QVERIFY(client.head().startsWith("HTTP/1.1 101"));
    }
    QByteArray all;
    for (const QByteArray &frame : frames)
        all += frame;
    QList<QByteArray> writes;
    if (split == 0)
        writes << all;
    else if (split < 0)
        writes = frames;
    else
        for (int at = 0; at < all.size(); at += split)
            writes << all.mid(at, split);

    const auto ends = [this] { return m_server->failedConnections() + m_server->clientCloses(); };
    const uint64_t endsBefore = ends();
    QStringList got;
    {
        // The handler waits until the server has come to the last frame: it ends the connection
        // after what came before, or has sent a close frame at once.
        std::optional<util::ObjectLock> hold;
        if (held)
            hold.emplace(Maintenance::getInstance());
        for (const QByteArray &write : writes)
            QVERIFY(client.send(write));
        if (upgrade)
            QVERIFY(client.head().startsWith("HTTP/1.1 101"));
        QElapsedTimer waited;
        waited.start();
        while (held && ends() == endsBefore && waited.elapsed() < kEventBound) {
            if (!client.readable(10))
                continue;
            bool closed = false;
            while (const auto frame = client.frame(false)) {
                got << shown(*frame);
                closed = closed || frame->first == 0x8;
            }
            if (closed || client.ended())
                break;
        }
    }
    while (const auto frame = client.frame(true))
        got << shown(*frame);
    // The one place is free once the close frame has come: a client that connects right then
    // is served, not turned away.
    const bool placeHeld = WebSocketServet::clientConnected();
    QCOMPARE(got.join(' '), expected.join(' '));
    QVERIFY2(!placeHeld, "the ended connection still held the one place after its close frame");
    QCOMPARE(m_root->readFile(kFile), QByteArray("new!"));
}

QTEST_GUILESS_MAIN(TestBrokenFrames)
#include "tst_brokenframes.moc"
