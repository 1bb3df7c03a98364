/*
 * Drives LanClient over real TCP and UDP sockets on the loopback interface and checks what its
 * callbacks report. Peer plays the far end with plain socket calls, and Seen supplies the two
 * callbacks and records what they were given. Expected bytes are polled for with QTRY_COMPARE
 * because they arrive on another thread, while state changes are compared right after the calls
 * that cause them. Each test declares its Seen before the client, so the callbacks' target is
 * destroyed last.
 */
#include "maintenance/LanClient.h"

#include <QtTest>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using managers::LanClient;

namespace {

// A peer socket on the loopback interface with a port of its own.
struct Peer
{
    explicit Peer(int type)
    {
        fd = ::socket(AF_INET, type, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        // The port was left at 0 for bind, so the system picked a free one; getsockname reads it
        // back and needs the buffer's length in size beforehand.
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
        port = ntohs(address.sin_port);
        // Only stream sockets can listen. The backlog lets a connect finish before accept is
        // called, so a test can do both in turn on one thread.
        if (type == SOCK_STREAM)
            ::listen(fd, 1);
    }
    ~Peer() { ::close(fd); }
    int fd = -1;
    int port = 0;
};

// What the callbacks saw, read from the test thread.
struct Seen
{
    // Guards data and states, which the callbacks fill while the test thread reads them.
    std::mutex mutex;
    QByteArray data;
    QList<bool> states;

    LanClient::DataCallback onData()
    {
        // The lambda keeps a pointer to this Seen, which must therefore outlive the client. The
        // bytes are copied, so the buffer is needed only during the call.
        return [this](unsigned char *bytes, unsigned long count) {
            std::lock_guard<std::mutex> lock(mutex);
            data.append(reinterpret_cast<const char *>(bytes), int(count));
        };
    }
    LanClient::StateCallback onState()
    {
        return [this](bool connected) {
            std::lock_guard<std::mutex> lock(mutex);
            states << connected;
        };
    }
    QByteArray received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return data;
    }
    QList<bool> stateList()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }
};

// Blocks until at least expected bytes have come, or the stream ends or fails. Asking for one byte
// and getting an empty array thus shows that the other side has closed.
QByteArray receiveOn(int fd, int expected)
{
    QByteArray out;
    char buffer[4096];
    while (out.size() < expected) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        out.append(buffer, int(n));
    }
    return out;
}

} // namespace

// The socket client of the maintenance tunnel against peers on the loopback interface.
class TestLanClient : public QObject
{
    Q_OBJECT
private slots:
    void tcpBothWays();
    void udpBothWays();
    void peerClosingEndsReceiving();
    void failedConnectsReportNothing();
    void destroyedWhileConnected();
};

void TestLanClient::tcpBothWays()
{
    Peer server(SOCK_STREAM);
    Seen seen;
    auto client = std::make_shared<LanClient>(seen.onData(), seen.onState());
    QVERIFY(client->connectToServer("127.0.0.1", server.port, LanClient::Tcp));
    QVERIFY(client->isConnected());
    const int peer = ::accept(server.fd, nullptr, nullptr);
    QVERIFY(peer >= 0);

    const QByteArray big(10000, 'b'); // more than one receive block
    QVERIFY(::send(peer, big.constData(), size_t(big.size()), 0) == big.size());
    QTRY_COMPARE(seen.received(), big);

    const unsigned char hello[] = "hello";
    // The array holds six bytes with its terminating NUL; the length 5 leaves that out.
    QVERIFY(client->send(hello, 5));
    QCOMPARE(receiveOn(peer, 5), QByteArray("hello"));

    // A second connect closes the first connection.
    QVERIFY(client->connectToServer("localhost", server.port, LanClient::Tcp, "lo"));
    QCOMPARE(receiveOn(peer, 1), QByteArray());
    ::close(peer);
    QVERIFY(client->close());
    QVERIFY(!client->isConnected());
    QVERIFY(client->close()); // closing a closed client is fine
    QVERIFY(!client->send(hello, 5));
    // Connect, the implied close, the reconnect and the close give these four entries; the
    // repeated close and the refused send add none.
    QCOMPARE(seen.stateList(), (QList<bool>{true, false, true, false}));
}

void TestLanClient::udpBothWays()
{
    Peer server(SOCK_DGRAM);
    Seen seen;
    auto client = std::make_shared<LanClient>(seen.onData(), seen.onState());
    QVERIFY(client->connectToServer("127.0.0.1", server.port, LanClient::Udp));
    const unsigned char ping[] = "ping";
    // The client has to send first: recvfrom learns its address from this datagram, and the reply
    // goes there.
    QVERIFY(client->send(ping, 4));
    sockaddr_in from {};
    socklen_t size = sizeof from;
    char buffer[16];
    QCOMPARE(::recvfrom(server.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &size),
             ssize_t(4));
    QVERIFY(::sendto(server.fd, "pong", 4, 0, reinterpret_cast<sockaddr *>(&from), size) == 4);
    QTRY_COMPARE(seen.received(), QByteArray("pong"));
    // Closing wakes the receive thread of a datagram socket too.
    QVERIFY(client->close());
    QCOMPARE(seen.stateList(), (QList<bool>{true, false}));
}

void TestLanClient::peerClosingEndsReceiving()
{
    Peer server(SOCK_STREAM);
    Seen seen;
    auto client = std::make_shared<LanClient>(seen.onData(), seen.onState());
    QVERIFY(client->connectToServer("127.0.0.1", server.port, LanClient::Tcp));
    const int peer = ::accept(server.fd, nullptr, nullptr);
    QVERIFY(::send(peer, "x", 1, 0) == 1);
    ::close(peer);
    QTRY_COMPARE(seen.received(), QByteArray("x"));
    // The client keeps its state until it is closed.
    QVERIFY(client->close());
    // The peer's closing adds no entry of its own; the single false belongs to close().
    QCOMPARE(seen.stateList(), (QList<bool>{true, false}));
}

void TestLanClient::failedConnectsReportNothing()
{
    Seen seen;
    auto client = std::make_shared<LanClient>(seen.onData(), seen.onState());
    int closedPort = 0;
    {
        // Taking a port and releasing it at the end of this scope leaves a number where nobody
        // should be listening.
        Peer gone(SOCK_STREAM);
        closedPort = gone.port;
    }
    QVERIFY(!client->connectToServer("127.0.0.1", closedPort, LanClient::Tcp));
    QVERIFY(!client->connectToServer("", 80, LanClient::Tcp));
    // Above the largest port, 65535; cut to 16 bits it would become 4464.
    QVERIFY(!client->connectToServer("127.0.0.1", 70000, LanClient::Tcp));
    if (::geteuid() == 0) // without the right to choose an interface the name is ignored
        QVERIFY(!client->connectToServer("127.0.0.1", 80, LanClient::Tcp, "no-such-if0"));
    QVERIFY(!client->isConnected());
    QVERIFY(seen.stateList().isEmpty());

    // Not owned by a shared pointer: its receive thread could not hold it.
    Peer server(SOCK_STREAM);
    LanClient unshared(seen.onData(), seen.onState());
    // The server is listening here, so a refused connection cannot be the cause of the failure.
    QVERIFY(!unshared.connectToServer("127.0.0.1", server.port, LanClient::Tcp));
}

void TestLanClient::destroyedWhileConnected()
{
    Peer server(SOCK_STREAM);
    Seen seen;
    auto client = std::make_shared<LanClient>(seen.onData(), seen.onState());
    QVERIFY(client->connectToServer("127.0.0.1", server.port, LanClient::Tcp));
    const int peer = ::accept(server.fd, nullptr, nullptr);
    // Drops the test's only reference; the false state must be recorded by the time this returns,
    // as the next line does not wait.
    client.reset();
    QCOMPARE(seen.stateList(), (QList<bool>{true, false}));
    // The peer sees the end; data sent afterwards reaches nobody.
    QCOMPARE(receiveOn(peer, 1), QByteArray());
    ::send(peer, "late", 4, MSG_NOSIGNAL);
    ::close(peer);
    // Absence cannot be polled for, so a leftover receive thread gets 50 ms to deliver the late
    // bytes.
    QTest::qWait(50);
    QCOMPARE(seen.received(), QByteArray());
}

QTEST_GUILESS_MAIN(TestLanClient)
#include "tst_lanclient.moc"
