#include "maintenance/WebSocketFrameGuard.h"

#include <QtTest>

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

} // namespace

// The client's side of a maintenance connection as the guard reads it before the websocket
// library: sound frames pass whatever pieces they come in, and the first header that breaks
// the protocol stops the stream, with the close status that says why.
class TestWebSocketFrameGuard : public QObject
{
    Q_OBJECT
private slots:
    void clientStream_data();
    void clientStream();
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
        // The stream stops inside the broken header, where it shows.
        QVERIFY2(result.first >= sound.size() && result.first < sound.size() + broken.size(),
                 QByteArray::number(result.first));
    }
}

QTEST_GUILESS_MAIN(TestWebSocketFrameGuard)
#include "tst_websocketframeguard.moc"
