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

// A masked client frame of the given first byte and payload.
QByteArray masked(uint8_t first, const QByteArray &payload)
{
    QByteArray out(1, char(first));
    out.append(char(0x80 | payload.size())); // short payloads only
    const char key[] = "\x11\x22\x33\x44";
    out.append(key, 4);
    for (int i = 0; i < payload.size(); ++i)
        out.append(char(payload[i] ^ key[i % 4]));
    return out;
}

QByteArray closeWith(int status, const QByteArray &reason = QByteArray())
{
    return masked(0x88, QByteArray(1, char(status >> 8)) + char(status & 0xff) + reason);
}

// What the guard lets through of bytes handed to it in pieces of the given size (the last
// piece shorter), and the status it fails with.
QPair<QByteArray, int> take(const QByteArray &bytes, int piece, uint64_t messageLimit = 0)
{
    WebSocketFrameGuard::ClientStream stream(messageLimit);
    std::vector<uint8_t> passed;
    for (int at = 0; at < bytes.size() && !stream.failure(); at += piece) {
        const int size = std::min(piece, int(bytes.size()) - at);
        stream.take(reinterpret_cast<const uint8_t *>(bytes.constData()) + at, size_t(size), passed);
    }
    return qMakePair(QByteArray(reinterpret_cast<const char *>(passed.data()), int(passed.size())),
                     int(stream.failure()));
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
    explicit Guarded(WebSocketFrameGuard::Limits limits = {}, WebSocketFrameGuard::Settle settle = {})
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
            limits, std::move(settle));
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
    void messageLimit_data();
    void messageLimit();
    void servedBeforeTheClose_data();
    void servedBeforeTheClose();
    void markerBeforeTheEnd_data();
    void markerBeforeTheEnd();
    void clientAnswersTheLibrarysClose();
    void clientGoneWhileTheLibraryWaits();
    void failedClientThatStopsReading();
    void connectionsAreBounded();
    void silentClientEnds();
    void quickConnectsWait();
};

void TestWebSocketFrameGuard::clientStream_data()
{
    // Follows a run of sound frames: what of it is sound still (it passes), then what breaks the
    // protocol; a frame follows that must not pass.
    QTest::addColumn<QByteArray>("sound");
    QTest::addColumn<QByteArray>("broken"); // empty: none
    QTest::addColumn<int>("status");

    QTest::newRow("sound frames only") << QByteArray() << QByteArray() << 0;
    QTest::newRow("length of 2^63") << QByteArray() << QByteArray::fromHex("82ff8000000000000000") << 1009;
    QTest::newRow("length of 2^64 - 1") << QByteArray() << QByteArray::fromHex("82ffffffffffffffffff") << 1009;
    QTest::newRow("ping of 126 bytes") << QByteArray() << frame(0x89, 126) << 1002;
    QTest::newRow("close with a 64-bit length") << QByteArray() << frame(0x88, 70000) << 1002;
    QTest::newRow("pong of 126 bytes not final") << QByteArray() << frame(0x0a, 126) << 1002;
    QTest::newRow("unmasked binary frame") << QByteArray() << QByteArray::fromHex("82028102") << 1002;
    QTest::newRow("unmasked empty ping") << QByteArray() << QByteArray::fromHex("8900") << 1002;
    QTest::newRow("unknown opcode 3") << QByteArray() << frame(0x83, 1) << 1002;
    QTest::newRow("unknown opcode 7, not final") << QByteArray() << frame(0x07, 1) << 1002;
    QTest::newRow("unknown control opcode 0xb") << QByteArray() << frame(0x8b, 0) << 1002;
    QTest::newRow("unknown control opcode 0xf") << QByteArray() << frame(0x8f, 3) << 1002;
    QTest::newRow("continuation without a message") << QByteArray() << frame(0x80, 3) << 1002;
    QTest::newRow("continuation after a finished message")
        << frame(0x02, 2) + frame(0x80, 2) << frame(0x00, 2) << 1002;
    QTest::newRow("new message inside a message") << frame(0x01, 2) << frame(0x82, 2) << 1002;
    QTest::newRow("ping in pieces") << QByteArray() << frame(0x09, 1) << 1002;
    QTest::newRow("ping in pieces inside a message") << frame(0x02, 1) << frame(0x09, 1) << 1002;
    QTest::newRow("reserved bit 1") << QByteArray() << frame(0xc2, 1) << 1002;
    QTest::newRow("reserved bit 3 on a ping") << QByteArray() << frame(0x99, 1) << 1002;
    QTest::newRow("close of 1 byte") << QByteArray() << frame(0x88, 1) << 1002;
    QTest::newRow("close status 999") << QByteArray() << closeWith(999) << 1002;
    QTest::newRow("close status 1005") << QByteArray() << closeWith(1005) << 1002;
    QTest::newRow("close status 1016") << QByteArray() << closeWith(1016) << 1002;
    QTest::newRow("close status 5000") << QByteArray() << closeWith(5000) << 1002;
    QTest::newRow("close reason no UTF-8") << QByteArray() << closeWith(1000, "ab\xc3") << 1007;
    QTest::newRow("close reason a surrogate") << QByteArray() << closeWith(1000, "\xed\xa0\x80") << 1007;
    // A sound close frame is kept back (the guard answers it), as is all after it.
    QTest::newRow("close, then anything") << closeWith(1000, "bye \xe2\x82\xac") << QByteArray() << 0;
    QTest::newRow("empty close, then anything") << frame(0x88, 0) << QByteArray() << 0;
    QTest::newRow("close 4999, then anything") << closeWith(4999) << QByteArray() << 0;
}

void TestWebSocketFrameGuard::clientStream()
{
    QFETCH(QByteArray, sound);
    QFETCH(QByteArray, broken);
    QFETCH(int, status);
    // The request, frames of every length form (the longest over several pieces), a message in
    // frames with a control frame among them, control frames up to their limit and empty ones.
    const QByteArray before = kRequest + frame(0x82, 0) + frame(0x82, 125) + frame(0x89, 125) + frame(0x02, 126)
                              + frame(0x8a, 0) + frame(0x80, 65535) + frame(0x82, 70000) + frame(0x8a, 0)
                              + frame(0x81, 3) + sound;
    const QByteArray after = frame(0x82, 5);
    const bool closes = !sound.isEmpty() && (uchar(sound[0]) & 0x0f) == 0x8;
    for (int piece : {1, 3, 7, 4096, int(before.size() + broken.size() + after.size())}) {
        const QPair<QByteArray, int> result = take(before + broken + after, piece);
        QCOMPARE(result.second, status);
        // All before the broken frame (or the close frame) passes in whole frames, nothing of
        // it or after it.
        QCOMPARE(result.first.size(), before.size() - (closes ? sound.size() : 0) + (status || closes ? 0 : after.size()));
        QVERIFY(result.first == (before + after).left(result.first.size()));
    }
}

void TestWebSocketFrameGuard::messageLimit_data()
{
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<int>("passed"); // bytes of frames that pass
    QTest::addColumn<int>("status");

    const QByteArray full = frame(0x82, 100);
    QTest::newRow("a message at the limit") << full + frame(0x82, 100) << 2 * int(full.size()) << 0;
    QTest::newRow("a frame beyond it") << frame(0x82, 101) << 0 << 1009;
    const QByteArray pieces = frame(0x02, 60) + frame(0x89, 100) + frame(0x80, 40) + full;
    QTest::newRow("frames up to it, a ping between") << pieces << int(pieces.size()) << 0;
    QTest::newRow("frames beyond it") << frame(0x02, 60) + frame(0x00, 40) + frame(0x80, 1)
                                      << int(frame(0x02, 60).size() + frame(0x00, 40).size()) << 1009;
    QTest::newRow("a length no message has") << frame(0x82, 70000) << 0 << 1009;
}

void TestWebSocketFrameGuard::messageLimit()
{
    QFETCH(QByteArray, frames);
    QFETCH(int, passed);
    QFETCH(int, status);
    for (int piece : {1, 5, int(kRequest.size() + frames.size())}) {
        const QPair<QByteArray, int> result = take(kRequest + frames, piece, 100);
        QCOMPARE(result.second, status);
        QCOMPARE(result.first.toHex(), (kRequest + frames.left(passed)).toHex());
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
    QTest::newRow("library's own close first") << true << frame(0x82, 1) << unmasked << closeFrame(1011) << 0;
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
    if (upgradeFirst) {
        QVERIFY(sendAll(client, kRequest));
        QCOMPARE(receive(library, kRequest.size()), kRequest);
        QVERIFY(sendAll(library, kUpgraded));
        QCOMPARE(receive(client, kUpgraded.size()), kUpgraded);
    }

    // All in one write: the library gets what came before the broken frame, then the end; the
    // request alone first, the frames once it has answered it.
    QVERIFY(sendAll(client, (upgradeFirst ? QByteArray() : kRequest) + served + broken));
    QByteArray rest = answer;
    if (!upgradeFirst) {
        QCOMPARE(receive(library, kRequest.size()), kRequest);
        const int head = answer.indexOf("\r\n\r\n") + 4;
        QVERIFY(sendAll(library, answer.left(head)));
        rest = answer.mid(head);
    }
    bool ended = false;
    QCOMPARE(receiveToEnd(library, &ended), served);
    QVERIFY2(ended, "the library was not shown the end");
    // Its answers reach the client, then the close frame that says why, then the end.
    QVERIFY(sendAll(library, rest));
    guarded.close(library);
    const QByteArray got = receiveToEnd(client, &ended);
    QCOMPARE(got.toHex(), (answer + (status ? closeFrame(status) : QByteArray())).toHex());
    QVERIFY2(ended, "the connection did not end");
}

void TestWebSocketFrameGuard::markerBeforeTheEnd_data()
{
    QTest::addColumn<QByteArray>("last"); // the frame that ends the connection
    QTest::addColumn<bool>("clientClosed");
    QTest::addColumn<QByteArray>("close"); // the guard's close frame
    // The library answers only after ten drain times: the drain bounds a client that does not
    // read, not the work of the library.
    QTest::addColumn<bool>("slow");

    for (bool slow : {false, true}) {
        const char *answered = slow ? ", answered late" : "";
        QTest::addRow("broken frame%s", answered) << frame(0x83, 1) << false << closeFrame(1002) << slow;
        // The client's own close frame is answered with its status, after all it sent before.
        QTest::addRow("client's close%s", answered) << closeWith(1000, "bye") << true << closeFrame(1000) << slow;
        QTest::addRow("client's close 4001%s", answered) << closeWith(4001) << true << closeFrame(4001) << slow;
        QTest::addRow("client's close without a status%s", answered)
            << frame(0x88, 0) << true << QByteArray::fromHex("8800") << slow;
    }
}

void TestWebSocketFrameGuard::markerBeforeTheEnd()
{
    // With settle, the library is handed the marker after what came before the broken frame
    // or the client's close frame (a message left open ended first) and sees the end only once
    // its owner says it answered all: its answers then reach the client before the close frame.
    QFETCH(QByteArray, last);
    QFETCH(bool, clientClosed);
    QFETCH(QByteArray, close);
    QFETCH(bool, slow);
    WebSocketFrameGuard::Limits limits;
    if (slow)
        limits.drain = std::chrono::milliseconds(50);
    std::mutex mutex;
    std::vector<std::pair<int, std::vector<uint8_t>>> told;
    std::vector<bool> closes;
    Guarded guarded(limits, [&](int fd, const std::vector<uint8_t> &marker, bool byClient) {
        std::lock_guard<std::mutex> lock(mutex);
        told.emplace_back(fd, marker);
        closes.push_back(byClient);
    });
    const int client = guarded.client();
    const int library = guarded.library();
    QVERIFY(client >= 0 && library >= 0);
    const QByteArray served = frame(0x82, 3) + frame(0x02, 2);
    QVERIFY(sendAll(client, kRequest + served + last + frame(0x82, 4)));
    QCOMPARE(receive(library, kRequest.size()), kRequest);
    QVERIFY(sendAll(library, kUpgraded));
    const QByteArray ended = QByteArray::fromHex("80810000000000") + QByteArray::fromHex("829000000000");
    const QByteArray got = receive(library, served.size() + ended.size() + 16);
    std::vector<uint8_t> marker;
    {
        std::lock_guard<std::mutex> lock(mutex);
        QCOMPARE(told.size(), size_t(1));
        QCOMPARE(bool(closes.front()), clientClosed);
        marker = told.front().second;
    }
    QCOMPARE(marker.size(), size_t(16));
    QCOMPARE(got.toHex(), (served + ended + QByteArray(reinterpret_cast<const char *>(marker.data()), 16)).toHex());
    char byte = 0;
    QCOMPARE(::recv(library, &byte, 1, MSG_DONTWAIT), ssize_t(-1)); // no end yet
    QCOMPARE(errno, EAGAIN);
    if (slow)
        std::this_thread::sleep_for(10 * limits.drain);

    const QByteArray answers = kUpgraded + QByteArray::fromHex("8203010203");
    QVERIFY(sendAll(library, answers.mid(kUpgraded.size())));
    QCOMPARE(receive(client, answers.size()), answers);
    guarded.guard().endLibraryInput(told.front().first);
    bool end = false;
    QCOMPARE(receiveToEnd(library, &end), QByteArray());
    QVERIFY2(end, "the library was not shown the end");
    guarded.close(library);
    QCOMPARE(receiveToEnd(client, &end).toHex(), close.toHex());
    QVERIFY(end);
}

void TestWebSocketFrameGuard::clientAnswersTheLibrarysClose()
{
    // The library closes (a second client, told to try again later); the client's close frame
    // answers it and goes to the library, which then sees the end, with nothing after it.
    Guarded guarded;
    const int client = guarded.client();
    const int library = guarded.library();
    QVERIFY(client >= 0 && library >= 0);
    QVERIFY(sendAll(client, kRequest));
    QCOMPARE(receive(library, kRequest.size()), kRequest);
    QVERIFY(sendAll(library, kUpgraded + closeFrame(1013)));
    QCOMPARE(receive(client, kUpgraded.size() + 4).toHex(), (kUpgraded + closeFrame(1013)).toHex());
    const QByteArray answer = closeWith(1013);
    QVERIFY(sendAll(client, answer + frame(0x82, 3)));
    bool ended = false;
    QCOMPARE(receiveToEnd(library, &ended).toHex(), answer.toHex());
    QVERIFY2(ended, "the library was not shown the end");
    guarded.close(library);
    QCOMPARE(receiveToEnd(client, &ended), QByteArray());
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
