/*
 * Plays a VNC viewer over a real local socket against one VncClient and checks the handshake,
 * message parsing and the answers to update requests. Both ends live on the test's thread, so the
 * waiting helpers have to keep the event loop turning or the client could not answer. init()
 * builds window, host, server and viewer and waits for the client, and cleanup() takes them down
 * again for each test. Tests past the login start with handshake(), then write hand-built messages
 * and take the answers apart with readUpdate(). An answer has to be read completely, as leftover
 * bytes would be taken for the next one.
 */
#include "VncFixtures.h"
#include "remoteview/VncAuthentication.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <thread>

namespace {

// Reads exactly n bytes while the connection, on this thread too, gets its events.
QByteArray readN(QTcpSocket &s, qint64 n, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    // waitForReadyRead() serves this socket alone; processEvents() is what lets the client's
    // socket and timer run. On a timeout the result is empty and whatever did arrive stays in the
    // socket.
    while (s.bytesAvailable() < n && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        s.waitForReadyRead(5);
    }
    return s.bytesAvailable() >= n ? s.read(n) : QByteArray();
}

// Nothing arrives within a short while (for requests that must stay unanswered).
bool staysQuiet(QTcpSocket &s, int ms = 200)
{
    QElapsedTimer t;
    t.start();
    // Bytes that were already waiting count as an answer too. Between two writes the call also
    // serves as a pause that lets the client handle the first piece on its own.
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents();
        s.waitForReadyRead(5);
        if (s.bytesAvailable() > 0)
            return false;
    }
    return true;
}

quint32 u32(const QByteArray &b, int at = 0) { return qFromBigEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray &b, int at = 0) { return qFromBigEndian<quint16>(b.constData() + at); }

QByteArray be16(int v) { QByteArray b(2, '\0'); qToBigEndian<quint16>(quint16(v), b.data()); return b; }
QByteArray be32(qint32 v) { QByteArray b(4, '\0'); qToBigEndian<qint32>(v, b.data()); return b; }

QByteArray setEncodings(const QList<int> &list)
{
    // The explicit length keeps the zero byte, at which a plain C string would end. The list {0,
    // -223} becomes 02 00, the count 00 02, then 00 00 00 00 and ff ff ff 21.
    QByteArray m("\x02\x00", 2);
    m += be16(list.size());
    for (int e : list)
        m += be32(e);
    return m;
}

QByteArray updateRequest(bool incremental)
{
    // Asks for 65535 by 65535 from the origin, more than any frame used here, so the client has to
    // cut the request down to its frame.
    return QByteArray(1, '\x03') + QByteArray(1, incremental ? '\x01' : '\x00') + be16(0) + be16(0)
        + be16(0xffff) + be16(0xffff);
}

struct Rect {
    QRect rect;
    // Signed, because pseudo-encodings such as DesktopSize (-223) are negative.
    qint32 encoding;
};

} // namespace

// One viewer against a client connection that runs on the test's thread.
class TestVncClient : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_window = std::make_unique<RecorderWindow>();
        m_window->show();
        m_host = std::make_unique<FixedFrameHost>(m_window.get(), testFrame(160, 96), "secret");
        m_host->setTimerInterval(10);
        m_server = std::make_unique<FixtureServer>(m_host.get(), false);
        // Runs when the server accepts the connection, which needs the event loop.
        m_server->onConnection = [this](qintptr handle) {
            m_client = std::make_unique<VncClient>(handle, m_host.get());
        };
        m_viewer = std::make_unique<QTcpSocket>();
        m_viewer->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        // The system completes the connection before the server has accepted it, so m_client may
        // still be null here; the next check keeps the loop running until it is set.
        QVERIFY(m_viewer->waitForConnected(10000));
        QTRY_VERIFY(m_client);
    }

    void cleanup()
    {
        // The reverse of the order in init(): the client uses the host, and the host the window,
        // through plain pointers. Clearing m_client also makes the wait in the next init() a real
        // one.
        m_viewer.reset();
        m_client.reset();
        m_server.reset();
        m_host.reset();
        m_window.reset();
    }

    void anyVersionGetsTheOldExchange()
    {
        QCOMPARE(readN(*m_viewer, 12), QByteArray("RFB 003.003\n"));
        // Although the viewer claims 3.8, the answer is that of 3.3: a 32-bit security type, 2 for
        // VNC authentication, with the 16-byte challenge right behind it and no list of types to
        // choose from.
        m_viewer->write("RFB 003.008\n");
        const QByteArray reply = readN(*m_viewer, 20);
        QCOMPARE(reply.size(), 20);
        QCOMPARE(u32(reply), 2u);
        QCOMPARE(m_client->state(), Rfb::Challenge);
    }

    void wrongPasswordIsRefusedAndClosed()
    {
        readN(*m_viewer, 12);
        m_viewer->write("RFB 003.003\n");
        // The first four bytes are the security type; the challenge starts behind them.
        const QByteArray challenge = readN(*m_viewer, 20).mid(4);
        m_viewer->write(VncAuthentication::expectedResponse(challenge, "secreT"));
        QCOMPARE(u32(readN(*m_viewer, 4)), 1u);
        QTRY_COMPARE(m_viewer->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(m_client->state() != Rfb::Init && m_client->state() != Rfb::Connected);
    }

    void serverInitGivesTheLogicalSize()
    {
        // Frames come in device pixels: with a ratio of 2 the frame is twice the window.
        m_host->setFrame(testFrame(320, 192));
        m_window->resize(160, 96);
        const QByteArray init = handshake();
        // ServerInit carries the window's 160 by 96, not the 320 by 192 of the frame.
        QCOMPARE(u16(init, 0), quint16(160));
        QCOMPARE(u16(init, 2), quint16(96));
        QCOMPARE(init.mid(4, 16).toHex(), QByteArray("2018000100ff00ff00ff100800000000"));
        QCOMPARE(u32(init, 20), 32u);
        QCOMPARE(init.mid(24), QByteArray("VNC Server for Qt/Quick on EGLFS"));

        // A viewer that knows DesktopSize learns the frame's size before the first frame.
        m_viewer->write(setEncodings({0, -223}));
        m_viewer->write(updateRequest(false));
        const QList<Rect> first = readUpdate();
        QCOMPARE(first.size(), 1);
        QCOMPARE(first[0].rect, QRect(0, 0, 320, 192));
        QCOMPARE(first[0].encoding, -223);
        // No second request was sent: the one above is answered by the size first and then by the
        // pixels.
        const QList<Rect> second = readUpdate(4);
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0].rect, QRect(0, 0, 320, 192));
        QCOMPARE(second[0].encoding, 0);
    }

    void messagesRightBehindClientInit()
    {
        // A viewer that sends its first requests in the same segment as ClientInit.
        QCOMPARE(handshake(setEncodings({0}) + updateRequest(false)).size(), 56);
        const QList<Rect> update = readUpdate();
        QCOMPARE(update.size(), 1);
        QCOMPARE(update[0].rect, QRect(0, 0, 160, 96));
    }

    void messagesSplitAcrossSegments()
    {
        handshake();
        // SetEncodings header and body apart, an unknown type byte, a pointer event cut in two.
        const QByteArray enc = setEncodings({0, 7, -26});
        // The 16-byte message is cut behind its padding byte and again after 7 bytes, inside the
        // first encoding. The client must keep what it has and wait without answering.
        m_viewer->write(enc.left(2));
        QVERIFY(staysQuiet(*m_viewer, 30));
        m_viewer->write(enc.mid(2, 5));
        QVERIFY(staysQuiet(*m_viewer, 30));
        m_viewer->write(enc.mid(7));
        m_viewer->write(QByteArray("\x01\xc8", 2));
        // The cut falls inside x: 00 ends this piece and 07 starts the next, which gives x = 7 and
        // y = 9. The button mask is 0, hence a plain move.
        m_viewer->write(QByteArray("\x05\x00\x00", 3));
        QVERIFY(staysQuiet(*m_viewer, 30));
        m_viewer->write(QByteArray("\x07\x00\x09", 3));
        m_viewer->write(updateRequest(true));
        const QList<Rect> update = readUpdate();
        QCOMPARE(update.size(), 1);
        // Tight shows that the list survived its cuts, since it takes both 7 and the quality level
        // -26.
        QCOMPARE(update[0].encoding, 7);
        QTRY_VERIFY(!m_window->events.isEmpty());
        QCOMPARE(m_window->events.last().type, QEvent::MouseMove);
        QCOMPARE(m_window->events.last().pos, QPointF(7, 9));
    }

    void encodingChoice_data()
    {
        QTest::addColumn<QList<int>>("encodings");
        QTest::addColumn<int>("expected");
        QTest::newRow("Tight without quality is Raw") << QList<int>{7} << 0;
        QTest::newRow("quality without Tight is Raw") << QList<int>{-26} << 0;
        QTest::newRow("Raw listed first still Tight") << QList<int>{0, -30, 7} << 7;
        QTest::newRow("nothing listed is Raw") << QList<int>{} << 0;
    }

    void encodingChoice()
    {
        QFETCH(QList<int>, encodings);
        QFETCH(int, expected);
        handshake();
        // This list alone would select Tight. If 7 or -23 outlived the next list, the rows that
        // expect Raw would get Tight.
        m_viewer->write(setEncodings({7, -23})); // replaced whole by the next list
        m_viewer->write(setEncodings(encodings));
        m_viewer->write(updateRequest(false));
        const QList<Rect> update = readUpdate();
        QCOMPARE(update.size(), 1);
        QCOMPARE(update[0].encoding, expected);
    }

    void cutTextIsDroppedAsItArrives()
    {
        handshake();
        // An empty text completes at once.
        m_viewer->write(QByteArray("\x06\x00\x00\x00", 4) + be32(0));
        // A text that claims almost 4 GB: what arrives is dropped, nothing piles up.
        m_viewer->write(QByteArray("\x06\x00\x00\x00", 4) + be32(-1));
        const QByteArray chunk(256 * 1024, 'x');
        auto *serverSocket = m_client->findChild<QTcpSocket *>();
        QVERIFY(serverSocket);
        for (int i = 0; i < 16; ++i) {
            m_viewer->write(chunk);
            QTRY_COMPARE(m_viewer->bytesToWrite(), qint64(0));
            // An empty read buffer after each chunk shows that the text is consumed on arrival and
            // not held until it is complete.
            QTRY_COMPARE(serverSocket->bytesAvailable(), qint64(0));
        }
        QVERIFY(staysQuiet(*m_viewer, 30));
    }

    void cutTextThenNextMessage()
    {
        handshake();
        const QByteArray text(70000, 't');
        const QByteArray message = QByteArray("\x06\x00\x00\x00", 4) + be32(text.size()) + text;
        // Five bytes end inside the length field. The next piece brings its other three bytes and
        // 29997 of text, the last one the remaining 40003. A miscount by one byte would spoil the
        // request behind it.
        m_viewer->write(message.left(5));
        QVERIFY(staysQuiet(*m_viewer, 30));
        m_viewer->write(message.mid(5, 30000));
        QVERIFY(staysQuiet(*m_viewer, 30));
        m_viewer->write(message.mid(30005));
        m_viewer->write(updateRequest(false));
        QCOMPARE(readUpdate().size(), 1);
    }

    void incrementalRequestsWaitForANewFrame()
    {
        handshake();
        // The first request is answered at once: a frame is there from the start.
        m_viewer->write(updateRequest(true));
        QCOMPARE(readUpdate().size(), 1);

        m_viewer->write(updateRequest(true));
        // The 200 ms of quiet span many ticks of the 10 ms timer, so the request is really held
        // back and not just late.
        QVERIFY(staysQuiet(*m_viewer));
        m_client->markDirty();
        QCOMPARE(readUpdate().size(), 1);

        // A full request does not wait for a new frame.
        m_viewer->write(updateRequest(false));
        QCOMPARE(readUpdate().size(), 1);
    }

    void goneWindowStopsReading()
    {
        handshake();
        m_viewer->write(updateRequest(false));
        // Shows that the request is answered while the window exists, which gives the silence
        // below its meaning.
        QCOMPARE(readUpdate().size(), 1);
        m_host->forgetWindow();
        m_viewer->write(updateRequest(false));
        QVERIFY(staysQuiet(*m_viewer));
    }

    void intervalChangedFromAnotherThread()
    {
        QCOMPARE(m_client->timerInterval(), 10);
        std::thread other([this] { m_client->setTimerInterval(55); });
        other.join();
        // The new value can be read at once. The QTimer belongs to this thread and may follow
        // later, so its interval is checked with the event loop running.
        QCOMPARE(m_client->timerInterval(), 55);
        auto *timer = m_client->findChild<QTimer *>();
        QVERIFY(timer);
        QTRY_COMPARE(timer->interval(), 55);
    }

private:
    // Runs the handshake with the right password, sending ClientInit together with
    // whatever follows it; returns ServerInit.
    QByteArray handshake(const QByteArray &afterClientInit = QByteArray())
    {
        readN(*m_viewer, 12);
        m_viewer->write("RFB 003.003\n");
        const QByteArray challenge = readN(*m_viewer, 20).mid(4);
        m_viewer->write(VncAuthentication::expectedResponse(challenge, "secret"));
        // Zero means that the password was accepted. Otherwise the result is empty and the
        // callers' checks on ServerInit or the updates fail.
        if (u32(readN(*m_viewer, 4)) != 0)
            return QByteArray();
        m_viewer->write(QByteArray(1, '\x01') + afterClientInit);
        // Two sizes of 2 bytes, a 16-byte pixel format, a 4-byte name length and the 32 characters
        // of the name make 56.
        return readN(*m_viewer, 56);
    }

    // Reads one FramebufferUpdate (pixel data of Raw and Tight rectangles is skipped).
    QList<Rect> readUpdate(int bytesPerPixel = 4)
    {
        QList<Rect> rects;
        const QByteArray head = readN(*m_viewer, 4);
        // A timeout or another message type gives an empty list, so callers check the number of
        // rectangles first.
        if (head.size() != 4 || head.at(0) != 0)
            return rects;
        for (int i = 0; i < u16(head, 2); ++i) {
            const QByteArray h = readN(*m_viewer, 12);
            Rect r{QRect(u16(h, 0), u16(h, 2), u16(h, 4), u16(h, 6)), qint32(u32(h, 8))};
            if (r.encoding == 0) {
                // The pixels have to leave the socket, or the next header would be read from the
                // middle of them. bytesPerPixel must match the format in use.
                readN(*m_viewer, qint64(r.rect.width()) * r.rect.height() * bytesPerPixel);
            } else if (r.encoding == 7) {
                readN(*m_viewer, 1);
                int len = 0;
                for (int k = 0; k < 3; ++k) {
                    const quint8 b = quint8(readN(*m_viewer, 1).at(0));
                    // Seven bits from each of the first two bytes and all eight of the third: 90
                    // 4e is 16 + (78 << 7) = 10000.
                    len |= (k < 2 ? (b & 0x7f) : b) << (7 * k);
                    if (k < 2 && !(b & 0x80))
                        break;
                }
                readN(*m_viewer, len);
            }
            rects << r;
        }
        return rects;
    }

    // Declared in the order of creation, so that destruction, which runs backwards, also ends with
    // the window.
    std::unique_ptr<RecorderWindow> m_window;
    std::unique_ptr<FixedFrameHost> m_host;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<VncClient> m_client;
    std::unique_ptr<QTcpSocket> m_viewer;
};

QTEST_MAIN(TestVncClient)
#include "tst_vncclient.moc"
