/*
 * Runs the VNC server inside the test process and checks what separate viewers receive from it.
 * Each test writes a JSON list of steps, runPeer() hands it to the Python peer, and the peer's
 * results come back as JSON, with rectangle data in files under a shared temporary directory.
 * Input goes the other way: the peer's pointer and key messages end up as events recorded by the
 * window. A raw socket viewer and a real viewer under Xvfb cover what the scripted peer does not.
 * A fresh window, host and server, each built on the one before, serve every test run.
 */
#include "VncFixtures.h"
#include "remoteview/VncAuthentication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

// Real peers against client connections on their own threads: the small Python viewer
// (tests/remoteview/rfbpeer.py) and, where it is installed, TigerVNC's viewer under Xvfb.
namespace {

const QByteArray Password = "Kolm482";

// Builds one entry of a peer script. The fields arrive by value, so adding the operation name
// leaves the caller's object alone.
QJsonObject step(const char *op, QJsonObject fields = {})
{
    fields.insert("op", QString::fromLatin1(op));
    return fields;
}

QJsonObject handshakeStep(const QString &version = QStringLiteral("RFB 003.003\n"))
{
    return step("handshake", {{"version", version}});
}

// The list keeps its order, which in RFB is the viewer's order of preference. Negative numbers are
// pseudo-encodings, which announce abilities.
QJsonObject encodingsStep(const QList<int> &list)
{
    QJsonArray a;
    for (int e : list)
        a.append(e);
    return step("encodings", {{"list", a}});
}

// Copies the whole image buffer, row padding included. Comparing it with Raw data works because
// rows of 32-bit pixels have no padding: 800 pixels are exactly 3200 bytes.
QByteArray frameBytes(const QImage &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.constBits()), int(frame.sizeInBytes()));
}

// A file that cannot be opened gives an empty array, so a comparison with real frame data fails
// instead of passing unnoticed.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The process's resident memory (kB) as the kernel reports it.
qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // For a line such as "VmRSS:   51200 kB", mid(6) drops the label, trimmed() the blanks,
        // and the first word left is 51200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class TestVncPeers : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and again for every data row, so no viewer,
    // event or setting carries over from one run to the next.
    void init()
    {
        m_window = std::make_unique<RecorderWindow>();
        m_window->show();
        m_frame = testFrame(800, 480);
        m_host = std::make_unique<FixedFrameHost>(m_window.get(), m_frame, Password);
        m_server = std::make_unique<FixtureServer>(m_host.get(), true);
        QVERIFY(m_server->isListening());
        QVERIFY(m_out.isValid());
    }

    // Takes things down in the reverse order of init(): the server was given a pointer to the
    // host, and the host one to the window, so each goes before what it points to.
    void cleanup()
    {
        m_server.reset();
        m_host.reset();
        m_window.reset();
    }

    void handshake_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("password");
        // This viewer offers 3.8, yet the test expects the server to stay with 3.3. The second
        // row's password is longer than the eight bytes that VNC's DES key can hold.
        QTest::newRow("3.8 viewer, documented default") << "RFB 003.008\n" << QByteArray("Kolm482");
        QTest::newRow("3.3 viewer, twelve bytes") << "RFB 003.003\n" << QByteArray("abcdefghijkl");
    }

    void handshake()
    {
        QFETCH(QString, version);
        QFETCH(QByteArray, password);
        // The server must go first: assigning m_host destroys the old host, to which the running
        // server still has a pointer.
        m_server.reset();
        m_host = std::make_unique<FixedFrameHost>(m_window.get(), m_frame, password);
        m_server = std::make_unique<FixtureServer>(m_host.get(), true);

        QJsonArray steps;
        QVERIFY2(runPeer({handshakeStep(version)}, password, &steps), qPrintable(m_error));
        const QJsonObject hs = steps.at(0).toObject();
        QCOMPARE(hs.value("version").toString(), QStringLiteral("RFB 003.003\n"));
        // In version 3.3 the server chooses the security type itself and sends it as a 32-bit
        // number; 2 is VNC authentication.
        QCOMPARE(hs.value("security").toInt(), 2);
        // The viewer's answer came from the openssl tool; the server agreed with it.
        const QByteArray challenge = QByteArray::fromHex(hs.value("challenge").toString().toLatin1());
        QCOMPARE(challenge.size(), 16);
        QCOMPARE(hs.value("response").toString().toLatin1(),
                 VncAuthentication::expectedResponse(challenge, password).toHex());
        QCOMPARE(hs.value("result").toInt(), 0);
        // Width 0x0320 is 800 and height 0x01e0 is 480. The 16-byte pixel format follows: 32 bits
        // per pixel, depth 24, little-endian, true colour, maxima of 255, shifts 16, 8 and 0, then
        // padding. The last number is the name's length, 0x20 for 32 characters.
        QCOMPARE(hs.value("serverInit").toString().toLatin1(),
                 QByteArray("032001e0") + "2018000100ff00ff00ff100800000000" + "00000020"
                     + QByteArray("VNC Server for Qt/Quick on EGLFS").toHex());
        QCOMPARE(hs.value("name").toString(), QStringLiteral("VNC Server for Qt/Quick on EGLFS"));
    }

    void wrongPasswordIsRefusedAndClosed()
    {
        QJsonArray steps;
        // The step's own password differs from the served one in the seventh character, still
        // within the eight bytes that make up the key.
        QVERIFY2(runPeer({step("handshake", {{"password", "Kolm483"}}),
                                          step("expect_closed")}, Password, &steps), qPrintable(m_error));
        QCOMPARE(steps.at(0).toObject().value("result").toInt(), 1);
        // After a refusal the server must not go on to describe its screen, so the peer has no
        // ServerInit to report.
        QVERIFY(!steps.at(0).toObject().contains("serverInit"));
        QCOMPARE(steps.at(1).toObject().value("closed").toBool(), true);
    }

    // The handshake limit only concerns connections that have not authenticated: a viewer
    // that did stays served well past it.
    void authenticatedViewerOutlivesTheHandshakeLimit()
    {
        // Long enough for a peer on a busy machine to log in (it starts openssl meanwhile). The
        // viewer then stays silent past the limit (counted from its connection) and is served
        // again.
        m_host->setHandshakeLimit(5000);
        const QJsonArray script{handshakeStep(), encodingsStep({0}),
                                step("request", {{"incremental", 0}}), step("update"),
                                step("sleep", {{"seconds", 6}}),
                                step("request", {{"incremental", 0}}), step("update")};
        QJsonArray steps;
        QVERIFY2(runPeer(script, Password, &steps), qPrintable(m_error));
        // Seven steps give three results, because only the handshake and the two updates report
        // something.
        QCOMPARE(steps.size(), 3);
        // The first update came after the authentication, the second one past the limit.
        const double first = steps.at(1).toObject().value("time").toDouble();
        const double last = steps.last().toObject().value("time").toDouble();
        // The six-second sleep lies between the two updates, so a gap above the five-second limit
        // also puts the second one past the limit counted from the connection.
        QVERIFY2(last - first > 5.0, qPrintable(QStringLiteral("served for %1 s").arg(last - first)));
    }

    // A viewer that keeps asking for whole frames and never reads them holds at most one
    // frame in the program, however long it goes on; a viewer that reads is served meanwhile.
    void viewerThatDoesNotReadHoldsOneFrame()
    {
        RawViewer stuck(QHostAddress::LocalHost, m_server->serverPort(), 4096);
        QVERIFY(stuck.isOpen());
        QCOMPARE(stuck.login(Password).result, 0u);
        QVERIFY(stuck.send(QByteArray::fromHex("02000001" "00000000"))); // SetEncodings: Raw
        // Message type 3 with the incremental flag at 0, position 0,0 and the largest possible
        // size, so it covers the whole frame whatever its dimensions.
        const QByteArray request = QByteArray::fromHex("0300" "0000" "0000" "ffff" "ffff");
        // Measured after the login, so that the cost of setting up the connection does not count
        // as growth. The server runs in this process, so its buffers show up in the figure.
        const qint64 before = residentKb();
        QVERIFY(before > 0);
        for (int i = 0; i < 40; ++i) {
            // Read before the request is sent, so the three further reads waited for below cannot
            // have been counted earlier.
            const int reads = m_host->frameReads();
            QVERIFY(stuck.send(request));
            // A few pushes later the request has been taken, and answered or kept.
            QTRY_VERIFY_WITH_TIMEOUT(m_host->frameReads() >= reads + 3, 30000);
        }
        const qint64 grown = residentKb() - before;
        // 800 x 480 pixels of four bytes are 1500 kB. The limit of eight frames is thus 12000 kB,
        // which leaves room for noise but is far below the 60000 kB of forty frames.
        const qint64 frameKb = m_frame.sizeInBytes() / 1024;
        qInfo("40 requests unread: resident memory grew by %lld kB (a frame is %lld kB)", grown,
              frameKb);
        // Sending each request's frame would hold forty of them.
        QVERIFY2(grown < 8 * frameKb, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));

        QJsonArray script{handshakeStep(), encodingsStep({0})};
        for (int i = 0; i < 3; ++i)
            script << step("request", {{"incremental", 0}}) << step("update");
        QJsonArray steps;
        QVERIFY2(runPeer(script, Password, &steps), qPrintable(m_error));
        // One result for the handshake and one for each of the three updates.
        QCOMPARE(steps.size(), 4);
        const QJsonObject rect = steps.last().toObject().value("rects").toArray().at(0).toObject();
        QVERIFY(readFile(rect.value("file").toString()) == frameBytes(m_frame));
        QCOMPARE(m_server->threads.front()->isRunning(), true); // the stuck one is still served
    }

    void rawInViewerFormat_data()
    {
        QTest::addColumn<QJsonObject>("format");
        QTest::addColumn<QByteArray>("firstPixel");
        // 0xfc08 splits into red 31, green 32 and blue 8. Big-endian order puts the fc byte first.
        QTest::newRow("16-bit 5-6-5 big-endian")
            << QJsonObject{{"bpp", 16}, {"depth", 16}, {"bigEndian", 1}, {"max", QJsonArray{31, 63, 31}},
                           {"shift", QJsonArray{11, 5, 0}}}
            << QByteArray("fc08");
        // 0x67 is binary 01 100 111: blue 1, green 4 and red 7, with red in the lowest bits.
        QTest::newRow("BGR233")
            << QJsonObject{{"bpp", 8}, {"depth", 8}, {"bigEndian", 0}, {"max", QJsonArray{7, 7, 3}},
                           {"shift", QJsonArray{0, 3, 6}}}
            << QByteArray("67");
    }

    void rawInViewerFormat()
    {
        QFETCH(QJsonObject, format);
        QFETCH(QByteArray, firstPixel);
        QJsonObject pf = format;
        // The data row holds just the format's fields; naming the operation turns it into a
        // complete script step.
        pf.insert("op", "pixelformat");
        QJsonArray steps;
        QVERIFY2(runPeer({handshakeStep(), pf, encodingsStep({0}), step("request"),
                                          step("update")}, Password, &steps), qPrintable(m_error));
        const QJsonObject rect = steps.at(1).toObject().value("rects").toArray().at(0).toObject();
        QCOMPARE(rect.value("encoding").toInt(), 0);
        const QByteArray data = readFile(rect.value("file").toString());
        // 768000 bytes at 16 bits per pixel and 384000 at 8, so the rectangle covers the full
        // frame with no padding.
        QCOMPARE(data.size(), 800 * 480 * format.value("bpp").toInt() / 8);
        // The expected pixel is hex text with two digits per byte: "fc08" has four characters, so
        // two bytes are compared.
        QCOMPARE(data.left(firstPixel.size() / 2).toHex(), firstPixel);
    }

    void tightJpegDecodesToTheFrame()
    {
        QJsonArray steps;
        // 7 is Tight and -26 a JPEG quality level. The viewer has to announce both before the
        // server may send JPEG data.
        QVERIFY2(runPeer({handshakeStep(), encodingsStep({7, -26}), step("request"),
                                          step("update")}, Password, &steps), qPrintable(m_error));
        const QJsonArray rects = steps.at(1).toObject().value("rects").toArray();
        QCOMPARE(rects.size(), 1);
        const QJsonObject rect = rects.at(0).toObject();
        QCOMPARE(rect.value("encoding").toInt(), 7);
        // The high four bits of Tight's control byte choose the compression, and 1001 there means
        // JPEG.
        QCOMPARE(rect.value("control").toInt(), 0x90);
        QCOMPARE(QRect(rect.value("x").toInt(), rect.value("y").toInt(), rect.value("w").toInt(),
                       rect.value("h").toInt()), QRect(0, 0, 800, 480));
        const QImage decoded(rect.value("file").toString(), "JPEG");
        QCOMPARE(decoded.size(), QSize(800, 480));
        // JPEG loses detail, so the picture is compared by its mean difference and not byte for
        // byte.
        const double diff = meanDifference(decoded, m_frame);
        QVERIFY2(diff < 6.0, qPrintable(QStringLiteral("differs by %1").arg(diff)));
    }

    void tightAloneIsRaw()
    {
        QJsonArray steps;
        // Without a quality level the viewer has not agreed to JPEG, and the server is expected to
        // fall back to Raw, which matches the frame exactly.
        QVERIFY2(runPeer({handshakeStep(), encodingsStep({7}), step("request"),
                                          step("update")}, Password, &steps), qPrintable(m_error));
        const QJsonObject rect = steps.at(1).toObject().value("rects").toArray().at(0).toObject();
        QCOMPARE(rect.value("encoding").toInt(), 0);
        QVERIFY(readFile(rect.value("file").toString()) == frameBytes(m_frame));
    }

    void desktopSizeComesFirst()
    {
        QJsonArray steps;
        // -223 is the DesktopSize pseudo-encoding. One request is followed by two updates: the
        // first carries only the size, in its rectangle's width and height, and the second the
        // pixels, without being asked for again.
        QVERIFY2(runPeer({handshakeStep(), encodingsStep({7, -26, -223}),
                                          step("request"), step("update"), step("update")}, Password, &steps), qPrintable(m_error));
        const QJsonArray first = steps.at(1).toObject().value("rects").toArray();
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.at(0).toObject().value("encoding").toInt(), -223);
        QCOMPARE(first.at(0).toObject().value("w").toInt(), 800);
        QCOMPARE(first.at(0).toObject().value("h").toInt(), 480);
        const QJsonArray second = steps.at(2).toObject().value("rects").toArray();
        QCOMPARE(second.size(), 1);
        QCOMPARE(second.at(0).toObject().value("encoding").toInt(), 7);
    }

    void inputReachesTheWindow()
    {
        // The mask holds one bit per button: 0x01 is the left button, and 0x08 is button 4, which
        // RFB viewers use for wheel up.
        auto pointer = [](int mask) { return step("pointer", {{"mask", mask}, {"x", 100}, {"y", 50}}); };
        // Keysyms are X11 numbers: 0x61 is "a", 0x68 is "h" and 0xFFE3 is the left Control key.
        auto key = [](int keysym, bool down) { return step("key", {{"keysym", keysym}, {"down", down ? 1 : 0}}); };
        // The update at the end shows that every message before it was read.
        QVERIFY2(runPeer({handshakeStep(), pointer(0x08), pointer(0x01), pointer(0x00), key(0x61, true),
                 key(0x61, false), key(0xFFE3, true), key(0x68, true), key(0x68, false),
                 key(0xFFE3, false), encodingsStep({0}), step("request"), step("update")},
                Password), qPrintable(m_error));

        QStringList got;
        auto collect = [&] {
            // Events from the connection's thread wait in Qt's window system queue, so they must
            // be delivered before the window's record is read.
            QWindowSystemInterface::flushWindowSystemEvents();
            // The window's record keeps growing and is read from its start on each try, so the
            // list has to start empty or entries would repeat.
            got.clear();
            for (const RecordedEvent &e : m_window->events) {
                switch (e.type) {
                case QEvent::Wheel:
                    got << QStringLiteral("wheel %1,%2 at %3,%4").arg(e.angleDelta.x()).arg(e.angleDelta.y())
                               .arg(e.pos.x()).arg(e.pos.y());
                    break;
                case QEvent::MouseButtonPress:
                case QEvent::MouseButtonRelease:
                    got << QStringLiteral("%1 %2 at %3,%4")
                               .arg(e.type == QEvent::MouseButtonPress ? "press" : "release")
                               .arg(int(e.button)).arg(e.pos.x()).arg(e.pos.y());
                    break;
                case QEvent::KeyPress:
                    // The text is written as hex so that control characters stay visible in a
                    // failure message.
                    got << QStringLiteral("key %1 \"%2\" %3").arg(e.key, 0, 16)
                               .arg(e.text.toUtf8().toHex().constData()).arg(int(e.modifiers), 0, 16);
                    break;
                default:
                    break;
                }
            }
            // Six entries are expected: one wheel step, a press, a release and three key presses.
            // Key releases are left out. Accepting more than six lets an extra event reach the
            // comparison and fail it there.
            return got.size() >= 6;
        };
        QTRY_VERIFY_WITH_TIMEOUT(collect(), 30000);
        // Control+H gives the text 08, since Control keeps the low five bits of 0x68. The modifier
        // 4000000 is Qt's Control flag, and 120 is one wheel notch.
        QCOMPARE(got, (QStringList{"wheel 0,120 at 100,50", "press 1 at 100,50", "release 1 at 100,50",
                                   "key 41 \"61\" 0", "key 1000021 \"\" 4000000",
                                   "key 48 \"08\" 4000000"}));
    }

    void realViewerShowsTheFrame()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        const QString viewer = QStandardPaths::findExecutable("vncviewer");
        const QString import = QStandardPaths::findExecutable("import");
        if (xvfb.isEmpty() || viewer.isEmpty() || import.isEmpty())
            QSKIP("Xvfb, TigerVNC's vncviewer or ImageMagick's import is not installed");

        // Xvfb picks a free display itself and names it on its standard output.
        QProcess x;
        x.setProcessChannelMode(QProcess::SeparateChannels);
        x.setStandardErrorFile(QProcess::nullDevice());
        x.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QVERIFY(x.waitForStarted(10000));
        // The wait also ends if Xvfb exits; the line read next is then empty and the check after
        // it reports the failure.
        QTRY_VERIFY_WITH_TIMEOUT(x.canReadLine() || x.state() != QProcess::Running, 30000);
        const QByteArray display = x.readLine().trimmed();
        QVERIFY2(!display.isEmpty(), "Xvfb did not start");
        const QString name = QStringLiteral(":") + QString::fromLatin1(display);

        // The viewer's password file: the password under its fixed obfuscation key.
        const QString passwdFile = m_out.filePath("passwd");
        {
            QProcess enc;
            // OpenSSL 3 keeps single DES in its legacy provider. Naming a provider stops the
            // default one from loading by itself, so both are listed. With -nopad the eight input
            // bytes stay one eight-byte block.
            enc.start("openssl", {"enc", "-des-ecb", "-nopad", "-K", "e84ad660c4721ae0", "-provider",
                                  "legacy", "-provider", "default", "-out", passwdFile});
            QVERIFY(enc.waitForStarted(30000));
            QByteArray padded = Password;
            padded.resize(8);
            enc.write(padded);
            // openssl reads until its input ends, so it would not finish while the channel stays
            // open.
            enc.closeWriteChannel();
            QVERIFY(enc.waitForFinished(30000));
            QCOMPARE(QFileInfo(passwdFile).size(), qint64(8));
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name);
        env.insert("HOME", m_out.path()); // the viewer keeps its settings there
        QProcess v;
        v.setProcessEnvironment(env);
        v.setProcessChannelMode(QProcess::MergedChannels);
        // The double colon makes the number a TCP port and not a display number. With automatic
        // selection off, the viewer keeps to the Tight encoding and the quality given here.
        v.start(viewer, {"-passwd", passwdFile, "-geometry", "+0+0", "-AutoSelect=0",
                         "-PreferredEncoding", "Tight", "-QualityLevel", "9", "-RemoteResize=0",
                         "-Shared", QStringLiteral("127.0.0.1::%1").arg(m_server->serverPort())});
        QVERIFY(v.waitForStarted(10000));

        // Starts far above the limit, so the final check fails if the frame is never found on the
        // screen.
        double diff = 1e9;
        QImage shot;
        QElapsedTimer t;
        t.start();
        // Captures again until the picture matches, as the viewer needs time to connect and draw.
        // The loop ends early if the viewer exits, and its output then explains why.
        while (t.elapsed() < 60000 && v.state() == QProcess::Running) {
            QProcess cap;
            cap.setProcessEnvironment(env);
            cap.start(import, {"-window", "root", "png:-"});
            if (cap.waitForFinished(30000)) {
                shot = QImage::fromData(cap.readAllStandardOutput(), "PNG");
                const QPoint at = framePosition(shot);
                if (at.x() >= 0) {
                    diff = meanDifference(shot.copy(QRect(at, m_frame.size())), m_frame);
                    if (diff < 6.0)
                        break;
                }
            }
            QTest::qWait(250);
        }
        const QByteArray viewerLog = v.readAll();
        // Both programs are stopped before the final check, because a failing QVERIFY2 returns
        // from the function at once.
        v.kill();
        v.waitForFinished(10000);
        x.terminate();
        if (!x.waitForFinished(10000)) {
            x.kill();
            x.waitForFinished(10000);
        }
        // Saved before the check, so the last capture is there to look at after a failure too.
        if (!shot.isNull())
            shot.save(QStringLiteral(QOVII_BINARY_DIR "/remoteview-viewer.png"));
        QVERIFY2(diff < 6.0, qPrintable(QStringLiteral("capture differs by %1; viewer said: %2")
                                            .arg(diff).arg(QString::fromLocal8Bit(viewerLog))));
    }

private:
    // Where the viewer shows the frame on the screen (the window manager-less server places
    // its window as it likes): found by the top-left corner of the frame's red block.
    QPoint framePosition(const QImage &screen) const
    {
        const QPoint block(100, 60); // testFrame(800, 480)'s red block
        // Going row by row, the first match is the top-left corner of the block. The search stays
        // within 300 pixels of the screen's corner, near where the viewer was asked to open.
        for (int y = 0; y < qMin(screen.height(), 300); ++y) {
            for (int x = 0; x < qMin(screen.width(), 300); ++x) {
                const QColor c = screen.pixelColor(x, y);
                // The tolerance of 19 per channel allows for the colour shifts of JPEG.
                if (qAbs(c.red() - 220) < 20 && qAbs(c.green() - 30) < 20 && qAbs(c.blue() - 30) < 20) {
                    // A match at 105,90 puts the frame's corner at 5,30.
                    const QPoint at = QPoint(x, y) - block;
                    // The whole frame has to be on the screen, or the cut-out would contain pixels
                    // from outside the capture. At y 30 the frame's last row is 509.
                    if (at.x() >= 0 && at.y() >= 0 && QRect(at, m_frame.size()).bottomRight().y() < screen.height()
                        && QRect(at, m_frame.size()).right() < screen.width())
                        return at;
                    // The first red pixel decides: if the frame would not fit there, this capture
                    // counts as not found and the caller takes another.
                    return QPoint(-1, -1);
                }
            }
        }
        return QPoint(-1, -1);
    }

    // Returns false when the run fails, with the reason left in m_error for the caller's message.
    // Tests that need no results leave steps null.
    bool runPeer(const QJsonArray &script, const QByteArray &password, QJsonArray *steps = nullptr)
    {
        return runRfbPeer(m_server->serverPort(), script, password, m_out.path(), steps, &m_error);
    }

    QString m_error;
    QTemporaryDir m_out;
    QImage m_frame;
    // Declared in the order in which they depend on each other, so that members still set at
    // destruction also go in reverse: server, host, window.
    std::unique_ptr<RecorderWindow> m_window;
    std::unique_ptr<FixedFrameHost> m_host;
    std::unique_ptr<FixtureServer> m_server;
};

QTEST_MAIN(TestVncPeers)
#include "tst_vncpeers.moc"
