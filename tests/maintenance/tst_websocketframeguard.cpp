#include "maintenance/WebSocketFrameGuard.h"

#include <QtTest>

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using managers::WebSocketFrameGuard;

namespace {

const QByteArray kRequest = "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n\r\n";

// A masked client frame of the given first byte and payload size, with the length in its
// shortest form.
QByteArray frame(uint8_t first, int size)
{
    QByteArray out(1, char(first));
    if (size < 126) {
        out.append(char(0x80 | size));
    } else if (size < 65536) {
        out.append(char(0x80 | 126));
        out.append(char(size >> 8)).append(char(size & 0xff));
    } else {
        out.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char((quint64(size) >> shift) & 0xff));
    }
    out.append("\x11\x22\x33\x44", 4);
    out.append(QByteArray(size, '\x5a'));
    return out;
}

// What the guard lets through of bytes handed to it in pieces of the given size, and the
// status it fails with.
QPair<int, int> take(const QByteArray &bytes, int piece)
{
    WebSocketFrameGuard::ClientStream stream;
    int passed = 0;
    for (int at = 0; at < bytes.size(); at += piece) {
        const int size = std::min(piece, int(bytes.size()) - at);
        const size_t taken = stream.take(reinterpret_cast<const uint8_t *>(bytes.constData()) + at, size_t(size));
        passed += int(taken);
        if (stream.failure())
            break;
        if (int(taken) != size)
            return qMakePair(-1, 0); // stopped without a reason
    }
    return qMakePair(passed, int(stream.failure()));
}

// How long a wait for an event may take before the test counts it as never coming: a bound
// for a hang, not a measured time.
constexpr int kEventBound = 20000;

const QByteArray kUpgraded = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n";

QByteArray closeFrame(int status)
{
    return QByteArray::fromHex("8802") + char(status >> 8) + char(status & 0xff);
}

bool sendAll(int fd, const QByteArray &bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Up to size bytes of fd (fewer once it ends); waits for each piece at most kEventBound.
QByteArray receive(int fd, int size, bool *ended = nullptr)
{
    QByteArray out;
    if (ended)
        *ended = false;
    while (out.size() < size) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, kEventBound) <= 0)
            return out;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, std::min<size_t>(sizeof buffer, size_t(size - out.size())), 0);
        if (n <= 0) {
            if (ended)
                *ended = true;
            return out;
        }
        out.append(buffer, int(n));
    }
    return out;
}

// All of fd until its end; ended tells whether the end came.
QByteArray receiveToEnd(int fd, bool *ended)
{
    return receive(fd, std::numeric_limits<int>::max(), ended);
}

// A guard on a free port; the library's ends of its socket pairs are handed to the test, which
// plays the library. While held, the guard's thread waits in the hand-over.
class Guarded
{
public:
    explicit Guarded(WebSocketFrameGuard::Limits limits = {})
    {
        m_guard = std::make_unique<WebSocketFrameGuard>(
            0,
            [this](int fd) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_held; });
                m_adopted.push_back(fd);
                m_changed.notify_all();
            },
            [this](uint16_t port) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_port = port;
                m_changed.notify_all();
            },
            limits);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(kEventBound), [this] { return m_port != 0; });
    }

    ~Guarded()
    {
        hold(false);
        m_guard.reset();
        for (int fd : m_adopted)
            ::close(fd);
        for (int fd : m_fds)
            ::close(fd);
    }

    WebSocketFrameGuard &guard() { return *m_guard; }
    uint16_t port() const { return m_port; }

    void hold(bool held)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = held;
        m_changed.notify_all();
    }

    // A client socket connected to the guard (blocking; closed with the fixture).
    int client(int receiveBuffer = 0)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        m_fds.push_back(fd);
        return fd;
    }

    // The library's end of the next connection handed over (closed with the fixture); -1 when
    // none comes.
    int library()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(kEventBound), [this] { return !m_adopted.empty(); }))
            return -1;
        const int fd = m_adopted.front();
        m_adopted.pop_front();
        m_fds.push_back(fd);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }

    // Closes a descriptor of the test's early (the library ending its side).
    void close(int fd)
    {
        m_fds.erase(std::remove(m_fds.begin(), m_fds.end(), fd), m_fds.end());
        ::close(fd);
    }

private:
    std::unique_ptr<WebSocketFrameGuard> m_guard;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<int> m_adopted;
    std::vector<int> m_fds;
    uint16_t m_port = 0;
    bool m_held = false;
};

} // namespace

// The maintenance port's guard: the client's frame headers as it reads them before the
// websocket library, and the connections it holds, with the test in the library's place.
class TestWebSocketFrameGuard : public QObject
{
    Q_OBJECT
private slots:
    void clientStream_data();
    void clientStream();
    void servedBeforeTheClose_data();
    void servedBeforeTheClose();
    void clientGoneWhileTheLibraryWaits();
    void failedClientThatStopsReading();
    void connectionsAreBounded();
    void silentClientEnds();
    void quickConnectsWait();
};

void TestWebSocketFrameGuard::clientStream_data()
{
    QTest::addColumn<QByteArray>("broken"); // follows a run of sound frames; empty: none
    QTest::addColumn<int>("status");

    QTest::newRow("sound frames only") << QByteArray() << 0;
    QTest::newRow("length of 2^63") << QByteArray::fromHex("82ff8000000000000000") << 1009;
    QTest::newRow("length of 2^64 - 1") << QByteArray::fromHex("82ffffffffffffffffff") << 1009;
    QTest::newRow("ping of 126 bytes") << frame(0x89, 126) << 1002;
    QTest::newRow("close with a 64-bit length") << frame(0x88, 70000) << 1002;
    QTest::newRow("pong of 126 bytes not final") << frame(0x0a, 126) << 1002;
    QTest::newRow("unmasked binary frame") << QByteArray::fromHex("82028102") << 1002;
    QTest::newRow("unmasked empty ping") << QByteArray::fromHex("8900") << 1002;
}

void TestWebSocketFrameGuard::clientStream()
{
    QFETCH(QByteArray, broken);
    QFETCH(int, status);
    // The request, frames of every length form (the longest over several pieces), control
    // frames up to their limit and empty ones.
    const QByteArray sound = kRequest + frame(0x82, 0) + frame(0x82, 125) + frame(0x89, 125) + frame(0x02, 126)
                             + frame(0x80, 65535) + frame(0x82, 70000) + frame(0x8a, 0) + frame(0x88, 2);
    for (int piece : {1, 3, 7, 4096, int(sound.size() + broken.size())}) {
        const QPair<int, int> result = take(sound + broken + frame(0x82, 5), piece);
        QCOMPARE(result.second, status);
        if (!status) {
            QCOMPARE(result.first, int(sound.size() + frame(0x82, 5).size()));
            continue;
        }
        // The stream stops before the broken frame; a start of its header that came in an
        // earlier piece has passed.
        if (piece >= sound.size() + broken.size())
            QCOMPARE(result.first, int(sound.size()));
        QVERIFY2(result.first >= sound.size() && result.first < sound.size() + broken.size(),
                 QByteArray::number(result.first));
    }
}

void TestWebSocketFrameGuard::servedBeforeTheClose_data()
{
    QTest::addColumn<bool>("upgradeFirst"); // the request sent and answered on its own before
    QTest::addColumn<QByteArray>("served"); // what the library is to get (after the request)
    QTest::addColumn<QByteArray>("broken");
    QTest::addColumn<QByteArray>("answer"); // what the library answers to it
    QTest::addColumn<int>("status"); // 0: no close frame is to follow the answer

    const QByteArray unmasked = QByteArray::fromHex("82028102");
    const QByteArray ping = frame(0x89, 4);
    const QByteArray pong = QByteArray::fromHex("8a045a5a5a5a");
    QTest::newRow("request, unmasked frame") << false << QByteArray() << unmasked << kUpgraded << 1002;
    QTest::newRow("request, length of 2^63") << false << QByteArray() << QByteArray::fromHex("82ff8000000000000000")
                                             << kUpgraded << 1009;
    QTest::newRow("request, ping of 126 bytes") << false << QByteArray() << frame(0x89, 126) << kUpgraded << 1002;
    QTest::newRow("request, ping, unmasked frame") << false << ping << unmasked << kUpgraded + pong << 1002;
    QTest::newRow("ping, unmasked frame") << true << ping << unmasked << pong << 1002;
    QTest::newRow("ping, request, length of 2^63") << true << ping + frame(0x82, 3) << QByteArray::fromHex("82ff8000000000000000")
                                                   << pong + QByteArray::fromHex("8203a10203") << 1009;
    // The library refuses the upgrade: no websocket frame may follow its answer.
    QTest::newRow("request refused, unmasked frame") << false << QByteArray() << unmasked
                                                     << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << 0;
    // The library failed the connection itself first: its close frame is the last.
    QTest::newRow("library's own close first") << true << frame(0x83, 1) << unmasked << closeFrame(1002) << 0;
}

void TestWebSocketFrameGuard::servedBeforeTheClose()
{
    QFETCH(bool, upgradeFirst);
    QFETCH(QByteArray, served);
    QFETCH(QByteArray, broken);
    QFETCH(QByteArray, answer);
    QFETCH(int, status);

    Guarded guarded;
    const int client = guarded.client();
    QVERIFY(client >= 0);
    const int library = guarded.library();
    QVERIFY(library >= 0);
    QByteArray toLibrary = served;
    if (upgradeFirst) {
        QVERIFY(sendAll(client, kRequest));
        QCOMPARE(receive(library, kRequest.size()), kRequest);
        QVERIFY(sendAll(library, kUpgraded));
        QCOMPARE(receive(client, kUpgraded.size()), kUpgraded);
    } else {
        toLibrary.prepend(kRequest);
    }

    // All in one write: the library gets what came before the broken frame, then the end.
    QVERIFY(sendAll(client, toLibrary + broken));
    bool ended = false;
    QCOMPARE(receiveToEnd(library, &ended), toLibrary);
    QVERIFY2(ended, "the library was not shown the end");
    // Its answers reach the client, then the close frame that says why, then the end.
    QVERIFY(sendAll(library, answer));
    guarded.close(library);
    const QByteArray got = receiveToEnd(client, &ended);
    QCOMPARE(got.toHex(), (answer + (status ? closeFrame(status) : QByteArray())).toHex());
    QVERIFY2(ended, "the connection did not end");
}

void TestWebSocketFrameGuard::clientGoneWhileTheLibraryWaits()
{
    // The library takes nothing while the client floods it, until no buffer on the way takes
    // more; the client then goes with a reset. The guard ends the link (the library sees its end
    // closed) rather than being woken by the hang-up again and again.
    Guarded guarded;
    const int client = guarded.client();
    const int library = guarded.library();
    QVERIFY(client >= 0 && library >= 0);
    ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
    QVERIFY(sendAll(client, kRequest));
    const QByteArray piece = frame(0x82, 60000);
    for (;;) {
        pollfd p {client, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0)
            break; // nothing taken for a while: the guard holds a piece the library did not take
        if (::send(client, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) < 0 && errno != EAGAIN)
            break;
    }
    const linger reset {1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    guarded.close(client);

    // The library's end hangs up once the guard closed the link; the guard's loop is looked at
    // meanwhile.
    const uint64_t start = guarded.guard().passes();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        pollfd p {library, 0, 0};
        if (::poll(&p, 1, 100) > 0 && (p.revents & POLLHUP))
            break;
        const uint64_t ran = guarded.guard().passes() - start;
        QVERIFY2(ran < 10000, qPrintable(QString("the link did not end; the guard's loop ran %1 times "
                                                 "without anything to do").arg(ran)));
        QVERIFY2(waited.elapsed() < kEventBound, "the link did not end");
    }
    // The guard counts its connections after it closed the link's ends: the library may see
    // the end first.
    QTRY_COMPARE_WITH_TIMEOUT(guarded.guard().connections(), size_t(0), kEventBound);
}

void TestWebSocketFrameGuard::failedClientThatStopsReading()
{
    // The library sends without end to a client that reads nothing; the client breaks the
    // protocol. The connection is closed at the drain time from the failure, however much is
    // still unsent. The handshake time is beyond the test's wait: only the drain can end it.
    WebSocketFrameGuard::Limits limits;
    limits.drain = std::chrono::milliseconds(100);
    limits.handshake = std::chrono::milliseconds(10 * kEventBound);
    Guarded guarded(limits);
    const int client = guarded.client(4096);
    const int library = guarded.library();
    QVERIFY(client >= 0 && library >= 0);
    struct Sender
    {
        int library;
        std::thread thread;
        ~Sender()
        {
            ::shutdown(library, SHUT_RDWR); // ends a send still waiting
            thread.join();
        }
    } sender {library, std::thread([library] {
                  QByteArray bytes = kUpgraded;
                  const QByteArray big = QByteArray::fromHex("827f0000000000010000") + QByteArray(65536, 'x');
                  while (sendAll(library, bytes))
                      bytes = big;
              })};
    QVERIFY(sendAll(client, kRequest + QByteArray::fromHex("82028102")));
    QTRY_COMPARE_WITH_TIMEOUT(guarded.guard().connections(), size_t(0), kEventBound);
}

void TestWebSocketFrameGuard::connectionsAreBounded()
{
    // A flood of clients is closed beyond the limit; those held, the served one with them, go on.
    WebSocketFrameGuard::Limits limits;
    limits.connections = 3;
    Guarded guarded(limits);
    const int served = guarded.client();
    const int library = guarded.library();
    QVERIFY(served >= 0 && library >= 0);
    for (int i = 1; i < 3; ++i) {
        QVERIFY(guarded.client() >= 0);
        QVERIFY(guarded.library() >= 0);
    }
    QCOMPARE(guarded.guard().connections(), size_t(3));
    for (int i = 0; i < 3; ++i) {
        const int over = guarded.client();
        QVERIFY(over >= 0);
        bool ended = false;
        QCOMPARE(receiveToEnd(over, &ended), QByteArray());
        QVERIFY2(ended, "a client over the limit was held");
    }
    QCOMPARE(guarded.guard().connections(), size_t(3));
    QVERIFY(sendAll(served, kRequest));
    QCOMPARE(receive(library, kRequest.size()), kRequest);
    QVERIFY(sendAll(library, kUpgraded));
    QCOMPARE(receive(served, kUpgraded.size()), kUpgraded);
}

void TestWebSocketFrameGuard::silentClientEnds()
{
    // A client whose upgrade the library has not answered within the handshake time is closed,
    // one that is silent and one whose request the library left unanswered; a client upgraded
    // before them goes on.
    WebSocketFrameGuard::Limits limits;
    limits.handshake = std::chrono::milliseconds(200);
    Guarded guarded(limits);
    const int served = guarded.client();
    const int library = guarded.library();
    QVERIFY(served >= 0 && library >= 0);
    QVERIFY(sendAll(served, kRequest));
    QCOMPARE(receive(library, kRequest.size()), kRequest);
    QVERIFY(sendAll(library, kUpgraded));
    QCOMPARE(receive(served, kUpgraded.size()), kUpgraded);

    for (const QByteArray &sent : {QByteArray(), QByteArray("GET / HTTP/1.1\r\n"), kRequest}) {
        const int silent = guarded.client();
        const int silentLibrary = guarded.library();
        QVERIFY(silent >= 0 && silentLibrary >= 0);
        QVERIFY(sent.isEmpty() || sendAll(silent, sent));
        bool ended = false;
        receiveToEnd(silent, &ended);
        QVERIFY2(ended, sent.constData());
        QCOMPARE(receiveToEnd(silentLibrary, &ended), sent);
        QVERIFY(ended);
    }
    QTRY_COMPARE_WITH_TIMEOUT(guarded.guard().connections(), size_t(1), kEventBound);
    const QByteArray request = frame(0x82, 3);
    QVERIFY(sendAll(served, request));
    QCOMPARE(receive(library, request.size()), request);
    const QByteArray reply = QByteArray::fromHex("8203010203");
    QVERIFY(sendAll(library, reply));
    QCOMPARE(receive(served, reply.size()), reply);
}

void TestWebSocketFrameGuard::quickConnectsWait()
{
    // Quick connects while the guard is busy wait in the port's queue, not for a retry a second
    // later: the queue is as long as the system allows, as the system reports it.
    if (QStandardPaths::findExecutable("ss").isEmpty())
        QSKIP("no ss to read the port's queue length");
    Guarded guarded;
    QVERIFY(guarded.port() != 0);
    QProcess ss;
    ss.start("ss", {"-Hltn", QString("sport = :%1").arg(guarded.port())});
    QVERIFY(ss.waitForFinished(kEventBound));
    // State, waiting connections, the queue's length, address.
    const QStringList fields = QString::fromLatin1(ss.readAllStandardOutput()).simplified().split(' ');
    QVERIFY2(fields.size() >= 3, qPrintable(fields.join(' ')));
    QFile limit("/proc/sys/net/core/somaxconn");
    const int system = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : SOMAXCONN;
    QCOMPARE(fields.at(2).toInt(), std::min(SOMAXCONN, system));
}

QTEST_GUILESS_MAIN(TestWebSocketFrameGuard)
#include "tst_websocketframeguard.moc"
