/*
 * Drives the USB gadget driver from both sides: a simulated USB host supplies bus events, control
 * requests and bulk transfers, while plain callbacks record what the driver reports. Each test
 * gets its own device root and record from init(), usually calls start() and attach(), then sends
 * telegrams and compares the recorded calls or the bulk IN data. Callbacks arrive on the driver's
 * threads, so results are either polled with a timeout or compared after a call that has already
 * waited for them. The last two tests put the link manager on top of the driver, with replies that
 * appear only while the test thread processes events. cleanup() has to stop the driver before the
 * record the callbacks write to is freed.
 */
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/QtApplicationManager.h"
#include "device/PersistentSettings.h"
#include "pclink/LinkTelegram.h"
#include "pclink/LumitabConnectionManager.h"
#include "pclink/UsbGadget.h"
#include "pclink/UsbTelegramCollector.h"
#include "pclink/VelmorTCPListener.h"
#include "platform/DevicePath.h"
#include "platform/SimulatedUsbHost.h"
#include "platform/SystemCommandRunner.h"

#include <QDir>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

using managers::QtApplicationManager;
using platform::SimulatedUsbHost;

namespace {

// A telegram is a 4-byte header, code then payload length, followed by the payload. telegram(21,
// "abc") is therefore 7 bytes long, and the sizes in the tests below count those 4 bytes.
QByteArray telegram(uint16_t code, const QByteArray &payload = {})
{
    return LinkTelegram::make(code, payload);
}

// Builds the 8 bytes of a USB setup packet: type and request as single bytes, then value, index
// and length with the low byte first. For example (0x80, 6, 0x0301, 0x0409, 6) becomes 80 06 01 03
// 09 04 06 00.
QByteArray setupPacket(int type, int request, int value = 0, int index = 0, int length = 0)
{
    QByteArray p;
    p.append(char(type)).append(char(request));
    for (int v : {value, index, length})
        p.append(char(v & 0xFF)).append(char(v >> 8));
    return p;
}

// The descriptor a host should get for a string: total length, type 3, then UTF-16 with the low
// byte first. "370" has three units, so its length is 2 + 2 * 3 = 8 and the bytes are 08 03 33 00
// 37 00 30 00.
QByteArray stringDescriptor(const QString &text)
{
    QByteArray d;
    d.append(char(2 + 2 * text.size())).append(char(3));
    for (QChar c : text)
        d.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return d;
}

// What the driver's callbacks saw (they run on its threads).
struct Seen
{
    // Guards telegrams alone; the counters are atomic and need no lock.
    std::mutex lock;
    QList<QByteArray> telegrams;
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    std::atomic<int> setups{0};
    std::atomic<int> suspends{0};

    // Returns a copy taken under the lock, so a test can compare it while the driver goes on
    // appending.
    QList<QByteArray> received()
    {
        std::lock_guard<std::mutex> guard(lock);
        return telegrams;
    }
};
// The callbacks are plain functions without a context argument, so they find the current test's
// record here. It must be set whenever the driver can call them.
Seen *g_seen = nullptr;

void onReceive(uint16_t count, const char *bytes)
{
    std::lock_guard<std::mutex> guard(g_seen->lock);
    // Copies the bytes, so the record does not depend on the driver's buffer after the callback
    // returns.
    g_seen->telegrams << QByteArray(bytes, count);
}
void onConnect() { ++g_seen->connects; }
void onDisconnect() { ++g_seen->disconnects; }
void onSetup() { ++g_seen->setups; }
void onSuspend() { ++g_seen->suspends; }

// A day in milliseconds, 86,400,000, which still fits an int. No test lasts that long, so the
// watchdog does not end a connection by itself.
constexpr int kNoWatchdogPeriod = 24 * 3600 * 1000;

using Reads = QList<QByteArray>;
using Telegrams = QList<QByteArray>;

} // namespace

// Telegrams is the same type as Reads, so this one declaration lets both be used as test data
// columns.
Q_DECLARE_METATYPE(Reads)

// The USB device driver against the simulated USB host: its configurations, control requests,
// telegram collection, connection supervision and recovery; and the PC link manager over it.
class TestUsbGadget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void collectorCutsTelegrams_data();
    void collectorCutsTelegrams();
    void collectorReadsNoFurtherThanTheTelegram();
    void startNeedsFolderAndController();
    void controllerConfiguration();
    void controlRequests_data();
    void controlRequests();
    void serialNumberDescriptor_data();
    void serialNumberDescriptor();
    void telegramsAndReplies();
    void heartbeatSupervision();
    void watchdogEndsASilentConnection();
    void eventsEndTheConnection();
    void controllerReopenedAfterReadError();
    void writesAreSerialised();
    void linkManagerServesUsbAndReconnects();
    void usbPcIsToldToWaitForATcpPcAndServedOnceItLeaves_data();
    void usbPcIsToldToWaitForATcpPcAndServedOnceItLeaves();

private:
    // The default is the same text the driver presents when it is given no serial number at all,
    // as the "default" row of the serial number test shows.
    bool start(const char *serial = "370");
    void attach();
    // Returns the host's error text if there is one, otherwise the first line of the answer:
    // "ack", "stall" or "data " followed by hex digits.
    QString setup(const QByteArray &packet, const QByteArray &data = {});
    // Sends a telegram on bulk OUT and returns the reply that comes back on bulk IN (empty after
    // 15 s without one), while this thread works the link's events.
    QByteArray exchangeOverUsb(const QByteArray &request);

    QtApplicationManager *m_app = nullptr;
    TestDeviceRoot *m_root = nullptr;
    Seen *m_seen = nullptr;
    // The one host instance shared by all tests; its state outlives a test, which is why init()
    // and cleanup() both reset it.
    SimulatedUsbHost &m_host = SimulatedUsbHost::instance();
};

void TestUsbGadget::initTestCase()
{
    m_app = QtApplicationManager::fromObject();
    QVERIFY(m_app);
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    // Set before any link manager exists. Port 0 lets the system pick a free port, so parallel
    // runs do not collide; the TCP test asks the listener which one it got.
    qputenv("QOVII_PCLINK_PORT", "0");
}

void TestUsbGadget::init()
{
    m_root = new TestDeviceRoot;
    platform::setDeviceRoot(m_root->root());
    // The driver refuses to start without this folder, as startNeedsFolderAndController() checks.
    QVERIFY(QDir().mkpath(m_root->path(QStringLiteral("/dev/gadget"))));
    m_host.reset();
    // Periods end when a test says so: a loaded machine stretches any time between two requests.
    usbGadgetSetWatchdogPeriod(kNoWatchdogPeriod);
    // The record exists before the callbacks are registered, since they dereference g_seen without
    // a null check. The connect callback is not registered here; start() passes it to the driver.
    m_seen = g_seen = new Seen;
    usbGadgetSetReceiveCallback(&onReceive);
    usbGadgetSetDisconnectCallback(&onDisconnect);
    usbGadgetSetSetupCallback(&onSetup);
    usbGadgetSetSuspendCallback(&onSuspend);
}

void TestUsbGadget::cleanup()
{
    // Comes first: the driver's threads must be gone before the callbacks are cleared and the
    // record is deleted, or a late callback would write to freed memory.
    usbGadgetStop();
    // The period is global to the driver, so the value a test has set would otherwise last beyond
    // it.
    usbGadgetSetWatchdogPeriod(5000);
    usbGadgetClearReceiveCallback(&onReceive);
    usbGadgetClearDisconnectCallback(&onDisconnect);
    usbGadgetClearSetupCallback(&onSetup);
    usbGadgetClearSuspendCallback(&onSuspend);
    g_seen = nullptr;
    delete m_seen;
    m_host.reset();
    // Settings loaded from this test's root must not carry over to the next test. Deleting a null
    // pointer is harmless when the test created none.
    delete managers::PersistentSettings::existingInstance();
    delete m_root;
    m_root = nullptr;
}

bool TestUsbGadget::start(const char *serial)
{
    return usbGadgetStart(serial, &onConnect) == 0;
}

QString TestUsbGadget::setup(const QByteArray &packet, const QByteArray &data)
{
    QStringList lines;
    const QString error = m_host.setup(packet, data, &lines);
    return error.isEmpty() ? lines.value(0) : error;
}

QByteArray TestUsbGadget::exchangeOverUsb(const QByteArray &request)
{
    // The telegram was not taken, so there is no reply to wait for; callers see this as an empty
    // reply.
    if (!m_host.bulkOut(request).isEmpty())
        return QByteArray();
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // Alternates short looks at bulk IN with event processing: the link manager works in this
    // thread, so blocking on the host alone would keep the reply from ever being written.
    // Transfers found in the same look are joined, so a surplus reply makes the caller's
    // comparison fail.
    while (got.isEmpty() && timer.elapsed() < 15000) {
        QCoreApplication::processEvents();
        for (const QByteArray &t : m_host.bulkIn(5))
            got += t;
    }
    return got;
}

// Connected and configured, with both endpoints open.
void TestUsbGadget::attach()
{
    QCOMPARE(m_host.event(QStringLiteral("connect")), QString());
    // SET_CONFIGURATION 1 makes the driver open its endpoints, which happens after the
    // acknowledgement; hence the polling below.
    QCOMPARE(setup(setupPacket(0, 9, 1)), QStringLiteral("ack"));
    // Three configurations: the controller's, written at start, and one for each of the two
    // endpoints.
    QTRY_COMPARE_WITH_TIMEOUT(m_host.configurations().size(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_host.openedPaths().filter(QStringLiteral("/ep")).size(), 2, 10000);
}

void TestUsbGadget::collectorCutsTelegrams_data()
{
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<Telegrams>("expected");

    const QByteArray a = telegram(20);
    const QByteArray b = telegram(21, "abc");
    const QByteArray big = telegram(19, QByteArray(5000, 'x'));
    const QByteArray largest = telegram(19, QByteArray(65520, 'y'));
    QByteArray oversized = telegram(19);
    // Sets the length field in bytes 2 and 3 to 65535 by hand. With the header the telegram has
    // 65539 bytes, more than the 16-bit count of the callback can express; the largest accepted
    // one here has 65520 + 4 = 65524.
    oversized[2] = char(0xFF);
    oversized[3] = char(0xFF);
    oversized += QByteArray(65535, 'z');

    QTest::newRow("one read, one telegram") << Reads{a} << Telegrams{a};
    QTest::newRow("two telegrams in one read") << Reads{a + b} << Telegrams{a, b};
    // Cuts the 7 bytes into 1, 2 and 4. The length field is complete only with the third read, so
    // the collector cannot know the telegram's size before that.
    QTest::newRow("header split over reads") << Reads{b.left(1), b.mid(1, 2), b.mid(3)} << Telegrams{b};
    // The first telegram has 5004 bytes: 4088 in the first read and 916 in the second, which also
    // brings the first 2 bytes of the next header.
    QTest::newRow("payload over reads, next one behind it")
        << Reads{big.left(4088), big.mid(4088) + a.left(2), a.mid(2)} << Telegrams{big, a};
    QTest::newRow("largest that fits") << Reads{largest.left(30000), largest.mid(30000)} << Telegrams{largest};
    // Too large to collect: dropped whole, and the one after it comes through.
    Reads overflow;
    for (int at = 0; at < oversized.size(); at += 4088)
        overflow << oversized.mid(at, 4088);
    // The last piece holds 65539 - 16 * 4088 = 131 bytes of the oversized telegram, with b
    // directly behind. Dropping the whole read instead of just those 131 bytes would lose b.
    overflow.last() += b;
    overflow << a;
    QTest::newRow("oversized dropped, collection starts afresh") << overflow << Telegrams{b, a};
}

void TestUsbGadget::collectorCutsTelegrams()
{
    QFETCH(Reads, reads);
    QFETCH(Telegrams, expected);
    UsbTelegramCollector collector;
    Telegrams got;
    for (const QByteArray &read : reads)
        collector.feed(read.constData(), read.size(),
                       [&](uint16_t count, const char *bytes) { got << QByteArray(bytes, count); });
    // Compared before the contents, so that a wrong number of telegrams is reported as such.
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got, expected);
    // Nothing may be left over: a remainder would be taken for the beginning of the next telegram.
    QVERIFY(collector.idle());
}

void TestUsbGadget::collectorReadsNoFurtherThanTheTelegram()
{
    // The reads a 10,000-byte telegram takes when each asks for what the collector wants.
    const QByteArray stream = telegram(20, QByteArray(9996, 'q')) + telegram(21);
    UsbTelegramCollector collector;
    QList<int> reads;
    Telegrams got;
    int at = 0;
    while (at < stream.size()) {
        // Never offers more than the stream still holds. The size has to be positive, or the loop
        // would not advance.
        const int size = std::min(collector.nextReadSize(), int(stream.size()) - at);
        reads << size;
        collector.feed(stream.constData() + at, size,
                       [&](uint16_t count, const char *bytes) { got << QByteArray(bytes, count); });
        at += size;
    }
    // After 2 * 4088 = 8176 bytes, 1824 of the 10000 are missing. The stream still holds 1828, so
    // the third size is the collector's own limit, and the next telegram's 4 bytes are left for a
    // read of their own.
    QCOMPARE(reads, (QList<int>{4088, 4088, 1824, 4}));
    QCOMPARE(got, (Telegrams{stream.left(10000), telegram(21)}));
}

void TestUsbGadget::startNeedsFolderAndController()
{
    // Takes away the controller first and then the folder. Each failed start must open nothing and
    // must leave the driver able to start once both are there.
    m_host.setControllerPresent(false);
    QVERIFY(!start());
    QVERIFY(m_host.openedPaths().isEmpty());
    m_host.setControllerPresent(true);
    QVERIFY(QDir(m_root->path(QStringLiteral("/dev/gadget"))).removeRecursively());
    QVERIFY(!start());
    QVERIFY(m_host.openedPaths().isEmpty());
    QVERIFY(QDir().mkpath(m_root->path(QStringLiteral("/dev/gadget"))));
    QVERIFY(start());
    QCOMPARE(m_host.openedPaths(), QStringList{m_root->path(QStringLiteral("/dev/gadget/renesas_usbhs_udc"))});
}

void TestUsbGadget::controllerConfiguration()
{
    QVERIFY(start());
    const QStringList config = m_host.configurations();
    QCOMPARE(config.size(), 1);
    QVERIFY(config.first().startsWith(QStringLiteral("controller ")));
    // Skips the 11 characters of "controller " and turns the rest into bytes.
    const QByteArray bytes = QByteArray::fromHex(config.first().mid(11).toLatin1());
    // A 4-byte tag of 0, two configurations of 32 bytes each and the 18-byte device descriptor: 4
    // + 32 + 32 + 18 = 86. The offsets below follow from this layout, so a descriptor added to a
    // configuration moves all that comes after it.
    QCOMPARE(bytes.size(), 86);
    QCOMPARE(bytes.left(4), QByteArray(4, '\0'));
    // Full speed: configuration 4, 64-byte packets; high speed: configuration 6, 512 bytes.
    QCOMPARE(bytes.mid(4, 9).toHex(), QByteArray("0902200001010 4c001").replace(" ", ""));
    // The full-speed configuration begins at 4. Its 9-byte header and the 9-byte interface
    // descriptor come first, so the two 7-byte endpoint descriptors begin at 22.
    QCOMPARE(bytes.mid(13 + 9, 14).toHex(), QByteArray("07058102400000070503024000 00").replace(" ", ""));
    // The high-speed configuration begins at 4 + 32 = 36; byte 6 of its header is the index of its
    // string.
    QCOMPARE(bytes.mid(36 + 6, 1).toHex(), QByteArray("06"));
    QCOMPARE(bytes.mid(36 + 18, 14).toHex(), QByteArray("0705810200020007050302000201"));
    QCOMPARE(bytes.right(18).toHex(), QByteArray("12010000ff000000a91121100002010203 01").replace(" ", ""));

    attach();
    const QStringList all = m_host.configurations();
    // A 4-byte tag of 1, then the endpoint's full-speed descriptor and its high-speed one, which
    // differ in packet size: 4000 is 64 and 0002 is 512, low byte first.
    QCOMPARE(all.at(1), QStringLiteral("ep1 010000000705810240000007058102000200"));
    QCOMPARE(all.at(2), QStringLiteral("ep3 010000000705030240000007050302000201"));
}

void TestUsbGadget::controlRequests_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("dataTaken"); // -1: no data stage

    const QByteArray kilobyte(1000, 'k');
    QTest::newRow("languages") << setupPacket(0x80, 6, 0x0300, 0, 255) << QByteArray()
                               << QStringLiteral("data 04030904") << -1;
    // The full descriptor of "Velmor" has 14 bytes. The host asks for 6 and gets the first 6,
    // whose length byte still says 14.
    QTest::newRow("manufacturer cut to wLength") << setupPacket(0x80, 6, 0x0301, 0x0409, 6) << QByteArray()
                                                 << QStringLiteral("data ") + stringDescriptor("Velmor").left(6).toHex() << -1;
    QTest::newRow("product") << setupPacket(0x80, 6, 0x0302, 0x0409, 255) << QByteArray()
                             << QStringLiteral("data ") + stringDescriptor("Corvand T").toHex() << -1;
    QTest::newRow("interface string") << setupPacket(0x80, 6, 0x0305, 0x0409, 255) << QByteArray()
                                      << QStringLiteral("data ") + stringDescriptor("Source/Sink").toHex() << -1;
    QTest::newRow("other language") << setupPacket(0x80, 6, 0x0303, 0x0407, 255) << QByteArray()
                                    << QStringLiteral("stall") << -1;
    QTest::newRow("unknown string") << setupPacket(0x80, 6, 0x0307, 0x0409, 255) << QByteArray()
                                    << QStringLiteral("stall") << -1;
    // The device descriptor is handed over in the controller configuration at start; the driver
    // itself does not answer a request for it.
    QTest::newRow("device descriptor") << setupPacket(0x80, 6, 0x0100, 0, 18) << QByteArray()
                                       << QStringLiteral("stall") << -1;
    QTest::newRow("descriptor, wrong type") << setupPacket(0x81, 6, 0x0300, 0, 255) << QByteArray()
                                            << QStringLiteral("stall") << -1;
    QTest::newRow("GET_INTERFACE") << setupPacket(0x81, 0x0A, 0, 0, 1) << QByteArray()
                                   << QStringLiteral("data 00") << -1;
    QTest::newRow("GET_INTERFACE, 2 bytes") << setupPacket(0x81, 0x0A, 0, 0, 2) << QByteArray()
                                            << QStringLiteral("stall") << -1;
    QTest::newRow("GET_INTERFACE, interface 1") << setupPacket(0x81, 0x0A, 0, 1, 1) << QByteArray()
                                                << QStringLiteral("stall") << -1;
    QTest::newRow("SET_INTERFACE") << setupPacket(0x01, 0x0B) << QByteArray() << QStringLiteral("ack") << -1;
    QTest::newRow("SET_INTERFACE, alternate 1") << setupPacket(0x01, 0x0B, 1) << QByteArray()
                                                << QStringLiteral("stall") << -1;
    QTest::newRow("SET_CONFIGURATION 0") << setupPacket(0, 9, 0) << QByteArray() << QStringLiteral("ack") << -1;
    // The sink of the first configuration goes, a new one opens the endpoints again.
    QTest::newRow("SET_CONFIGURATION 1 again") << setupPacket(0, 9, 1) << QByteArray() << QStringLiteral("ack") << -1;
    QTest::newRow("SET_CONFIGURATION 2") << setupPacket(0, 9, 2) << QByteArray() << QStringLiteral("stall") << -1;
    QTest::newRow("SET_CONFIGURATION, wrong type") << setupPacket(0x80, 9, 1) << QByteArray()
                                                   << QStringLiteral("stall") << -1;
    // The data stage is read first and the request then refused, so the host sees all 7 bytes
    // taken and still a stall.
    QTest::newRow("0x20 within the buffer") << setupPacket(0x21, 0x20, 0, 0, 7) << QByteArray(7, 'c')
                                            << QStringLiteral("stall") << 7;
    QTest::newRow("0x20 beyond the buffer") << setupPacket(0x21, 0x20, 0, 0, 1000) << kilobyte
                                            << QStringLiteral("stall") << 256;
    // Announces 65535 bytes but supplies 1000. The driver must stop at 256 whatever wLength says.
    QTest::newRow("0x20 at the largest wLength") << setupPacket(0x21, 0x20, 0, 0, 0xFFFF) << kilobyte
                                                 << QStringLiteral("stall") << 256;
    QTest::newRow("heartbeat") << setupPacket(0x21, 0x22, 1) << QByteArray() << QStringLiteral("ack") << -1;
    QTest::newRow("0x22 of another type") << setupPacket(0x40, 0x22, 2) << QByteArray()
                                          << QStringLiteral("ack") << -1;
    QTest::newRow("unknown request") << setupPacket(0x40, 0x55) << QByteArray() << QStringLiteral("stall") << -1;
    QTest::newRow("unknown IN request") << setupPacket(0xC0, 0x55, 0, 0, 4) << QByteArray()
                                        << QStringLiteral("stall") << -1;
}

void TestUsbGadget::controlRequests()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, data);
    QFETCH(QString, answer);
    QFETCH(int, dataTaken);
    QVERIFY(start());
    attach();
    QCOMPARE(setup(packet, data), answer);
    if (dataTaken >= 0)
        QCOMPARE(m_host.setupDataTaken(), dataTaken);
    // openedPaths() keeps adding up, so a second configuration brings the endpoint openings from 2
    // to 4.
    if (packet == setupPacket(0, 9, 1))
        QTRY_COMPARE_WITH_TIMEOUT(m_host.openedPaths().filter(QStringLiteral("/ep")).size(), 4, 10000);
    // Every request reaches the setup callback, and endpoint 0 goes on serving.
    QCOMPARE(m_seen->setups.load(), 2);
    QCOMPARE(setup(setupPacket(0x80, 6, 0x0300, 0, 255)), QStringLiteral("data 04030904"));
}

void TestUsbGadget::serialNumberDescriptor_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("answer");
    auto data = [](const QString &text) { return QStringLiteral("data ") + stringDescriptor(text).toHex(); };
    QTest::newRow("default") << QByteArray() << data(QStringLiteral("370"));
    // Sequences of up to three bytes fit a single UTF-16 unit each, so they can go into the
    // descriptor.
    QTest::newRow("two- and three-byte sequences") << QString::fromUtf8("Nr.\u00c4\u20ac7").toUtf8()
                                                   << data(QString::fromUtf8("Nr.\u00c4\u20ac7"));
    QTest::newRow("cut to 63 bytes") << QByteArray(80, '9') << data(QString(63, QLatin1Char('9')));
    // 62 digits and a two-byte character make 64 bytes. A cut at 63 would leave half a character,
    // so the whole character goes and 62 digits remain.
    QTest::newRow("cut before a split sequence") << QByteArray(62, '1') + QString::fromUtf8("\u00e4").toUtf8()
                                                 << data(QString(62, QLatin1Char('1')));
    // This character would need two UTF-16 units; the driver stalls instead of sending a surrogate
    // pair. The malformed sequences below are refused the same way.
    QTest::newRow("four-byte sequence") << QString::fromUtf8("A\U0001F600").toUtf8() << QStringLiteral("stall");
    QTest::newRow("surrogate") << QByteArray("A\xed\xa0\x80") << QStringLiteral("stall");
    QTest::newRow("overlong") << QByteArray("A\xc0\xaf") << QStringLiteral("stall");
    QTest::newRow("broken sequence") << QByteArray("A\xe2\x82") << QStringLiteral("stall");
}

void TestUsbGadget::serialNumberDescriptor()
{
    QFETCH(QByteArray, serial);
    QFETCH(QString, answer);
    // A null array stands for "no serial given" and is passed as a null pointer, which an empty
    // string would not be.
    QVERIFY(start(serial.isNull() ? nullptr : serial.constData()));
    QCOMPARE(m_host.event(QStringLiteral("connect")), QString());
    QCOMPARE(setup(setupPacket(0x80, 6, 0x0303, 0x0409, 255)), answer);
}

void TestUsbGadget::telegramsAndReplies()
{
    QVERIFY(start());
    attach();
    QCOMPARE(m_host.bulkOut(telegram(20) + telegram(21, "ab")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->received(), (Telegrams{telegram(20), telegram(21, "ab")}), 10000);
    // Compared without waiting: the connect callback has to come before the first telegram is
    // delivered. The second telegram belongs to the same connection and does not connect again.
    QCOMPARE(m_seen->connects.load(), 1);

    // With its header this has 10000 bytes, more than one read of 4088 takes, yet it must arrive
    // as a single telegram.
    const QByteArray large = telegram(19, QByteArray(9996, 'L'));
    QCOMPARE(m_host.bulkOut(large), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->received().size(), 3, 10000);
    QCOMPARE(m_seen->received().last(), large);
    QCOMPARE(m_seen->connects.load(), 1);

    // A write goes out as one bulk IN transfer.
    usbGadgetWrite("\x06\xc0\x04\x00\x00\x00\x00\x00", 8);
    // A list with one entry: a write split into two transfers would fail here even if the bytes
    // were right.
    QCOMPARE(m_host.bulkIn(10000), QList<QByteArray>{QByteArray("\x06\xc0\x04\x00\x00\x00\x00\x00", 8)});
}

void TestUsbGadget::heartbeatSupervision()
{
    QVERIFY(start());
    attach();
    const QByteArray heartbeat = setupPacket(0x21, 0x22, 0);
    QCOMPARE(setup(heartbeat), QStringLiteral("ack"));
    QCOMPARE(m_host.bulkOut(telegram(20)), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->connects.load(), 1, 10000);

    // A heartbeat in every period keeps the connection for several periods.
    for (int period = 0; period < 5; ++period) {
        QCOMPARE(setup(heartbeat), QStringLiteral("ack"));
        // Stands in for the end of a watchdog period. It uses up the heartbeat seen since the last
        // check, so every round needs a new one.
        usbGadgetCheckHeartbeat();
        QCOMPARE(m_seen->disconnects.load(), 0);
    }

    // A period without one ends it; the next telegram connects again.
    usbGadgetCheckHeartbeat();
    // No polling here: the disconnect callback has to have run by the time the check returns. The
    // same holds below for the end request and its acknowledgement.
    QCOMPARE(m_seen->disconnects.load(), 1);
    QCOMPARE(m_host.bulkOut(telegram(20)), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->connects.load(), 2, 10000);

    // The end request ends it at once; the sink goes on and the next telegram connects.
    QCOMPARE(setup(setupPacket(0x21, 0x22, 2)), QStringLiteral("ack"));
    QCOMPARE(m_seen->disconnects.load(), 2);
    QCOMPARE(m_host.bulkOut(telegram(21)), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->connects.load(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->received().size(), 3, 10000);
    QCOMPARE(m_seen->received(), (Telegrams{telegram(20), telegram(20), telegram(21)}));
}

// The watchdog's own thread ends a connection that no heartbeat keeps.
void TestUsbGadget::watchdogEndsASilentConnection()
{
    // Replaces the day set by init() before the driver starts; cleanup() puts the usual value
    // back.
    usbGadgetSetWatchdogPeriod(200);
    QVERIFY(start());
    attach();
    QCOMPARE(m_host.bulkOut(telegram(20)), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->connects.load(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->disconnects.load(), 1, 10000);
}

void TestUsbGadget::eventsEndTheConnection()
{
    QVERIFY(start());
    attach();
    QCOMPARE(m_host.bulkOut(telegram(20)), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->connects.load(), 1, 10000);

    // A suspend is reported, ends the connection and stops the sink (it closes both endpoints).
    QCOMPARE(m_host.event(QStringLiteral("suspend")), QString());
    // Polled, unlike after a control request: the host accepts an event without waiting for the
    // driver to act on it.
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->disconnects.load(), 1, 10000);
    QCOMPARE(m_seen->suspends.load(), 1);
    // The sink left its read by returning: a cancelled one would never have left the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!m_host.sinkWaiting(), 10000);
    // With both endpoints closed nobody reads, so the host gives up after its short timeout and
    // reports an error.
    QVERIFY(m_host.bulkOut(telegram(20), 300).startsWith(QStringLiteral("error")));

    // Configured again; a telegram cut short by the end of its connection does not spoil the
    // first one of the next connection.
    QCOMPARE(setup(setupPacket(0, 9, 1)), QStringLiteral("ack"));
    QCOMPARE(m_host.bulkOut(telegram(21)), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->connects.load(), 2, 10000);
    // Sends 50 of 104 bytes. If the collector kept them past the end of the connection, it would
    // swallow the next telegram as part of the missing 54.
    QCOMPARE(m_host.bulkOut(telegram(19, QByteArray(100, 'h')).left(50)), QString());
    // The host's ok means the driver has read the bytes, not that it has handled them: a bus
    // orders nothing between its requests on two endpoints and the driver's threads, so the
    // end comes once the driver waits for more.
    QTRY_VERIFY_WITH_TIMEOUT(m_host.sinkWaiting(), 10000);
    QCOMPARE(setup(setupPacket(0x21, 0x22, 2)), QStringLiteral("ack"));
    QCOMPARE(m_seen->disconnects.load(), 2);
    QCOMPARE(m_host.bulkOut(telegram(22, "abcd")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->received(),
                              (Telegrams{telegram(20), telegram(21), telegram(22, "abcd")}), 10000);
    QCOMPARE(m_seen->connects.load(), 3);

    // A bus disconnect ends it too.
    QCOMPARE(m_host.event(QStringLiteral("disconnect")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_seen->disconnects.load(), 3, 10000);
}

void TestUsbGadget::controllerReopenedAfterReadError()
{
    QVERIFY(start());
    const QString controller = m_root->path(QStringLiteral("/dev/gadget/renesas_usbhs_udc"));
    m_host.failNextControllerRead(EIO);
    // The first opening is from start(), the second is the driver's own recovery; the test does
    // nothing to trigger it beyond the failed read.
    QTRY_COMPARE_WITH_TIMEOUT(m_host.controllerOpens(), 2, 10000);
    // By its absolute path, and configured again: the host sees a device it can talk to.
    QCOMPARE(m_host.openedPaths(), (QStringList{controller, controller}));
    QTRY_COMPARE_WITH_TIMEOUT(m_host.configurations().size(), 1, 10000);
    QCOMPARE(m_host.event(QStringLiteral("connect")), QString());
    QCOMPARE(setup(setupPacket(0x80, 6, 0x0300, 0, 255)), QStringLiteral("data 04030904"));
}

void TestUsbGadget::writesAreSerialised()
{
    QVERIFY(start());
    attach();
    auto writer = [](char tag) {
        const QByteArray bytes = telegram(25, QByteArray(64, tag));
        // Each writer sends 200 equal telegrams of 68 bytes, so mixed bytes from the two threads
        // would show up as a transfer that matches neither pattern.
        for (int i = 0; i < 200; ++i)
            usbGadgetWrite(bytes.constData(), bytes.size());
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    QCOMPARE(m_host.maxOverlappingWrites(), 1);
    // The host has kept the transfers while nobody asked for them. Both writers have finished, so
    // no waiting is needed: 2 * 200 = 400. Their order is not fixed, so either tag is accepted at
    // each place.
    const QList<QByteArray> transfers = m_host.bulkIn(0);
    QCOMPARE(transfers.size(), 400);
    for (const QByteArray &t : transfers)
        QVERIFY(t == telegram(25, QByteArray(64, 'a')) || t == telegram(25, QByteArray(64, 'b')));
}

void TestUsbGadget::linkManagerServesUsbAndReconnects()
{
    QVERIFY(m_root->installData("PersistentSettings.json", "/mnt/mntuser/config/PersistentSettings.json"));
    // The manager handles telegrams and disconnects itself here, so the test's own callbacks step
    // aside. start() is not called either; the manager starts the driver in initialize().
    usbGadgetClearReceiveCallback(&onReceive);
    usbGadgetClearDisconnectCallback(&onDisconnect);
    auto *manager = new LumitabConnectionManager(m_app);
    manager->initialize();
    QTRY_COMPARE_WITH_TIMEOUT(m_host.configurations().size(), 1, 10000);
    attach();

    // The reply to each telegram comes back on bulk IN; this thread works the telegrams.
    const auto exchange = [this](const QByteArray &request) { return exchangeOverUsb(request); };
    QCOMPARE(exchange(telegram(20)), LinkTelegram::makeReply(0xC006, 0));
    QVERIFY(manager->currentChannel() && manager->currentChannel()->isUsb());

    // The end request ends the channel; the next telegram, sent before this thread has seen
    // the end, opens a new one, which keeps receiving after the old channel is deleted.
    QPointer<ICommChannel> first = manager->currentChannel();
    QCOMPARE(setup(setupPacket(0x21, 0x22, 2)), QStringLiteral("ack"));
    QCOMPARE(exchange(telegram(21)), LinkTelegram::makeReply(0xC001, 0));
    QVERIFY(manager->currentChannel() && manager->currentChannel() != first);
    // Carries out pending deleteLater() calls now, so the exchange below really runs after the old
    // channel is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(exchange(telegram(20)), LinkTelegram::makeReply(0xC006, 0));

    delete manager; // ends the driver's threads
    // Shows that deleting the manager has stopped the driver: the host no longer sees a device.
    QCOMPARE(m_host.bulkOut(telegram(20), 300), QStringLiteral("error no device attached"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestUsbGadget::usbPcIsToldToWaitForATcpPcAndServedOnceItLeaves_data()
{
    QTest::addColumn<bool>("endSeen"); // the link has seen the TCP PC leave before the USB PC asks
    QTest::newRow("the TCP PC's end seen") << true;
    QTest::newRow("the TCP PC's end not yet read") << false;
}

// A PC on the USB port while another is served over TCP: each of its telegrams is answered "not
// possible now" at once, and from the moment the TCP PC has left it is served.
void TestUsbGadget::usbPcIsToldToWaitForATcpPcAndServedOnceItLeaves()
{
    QFETCH(bool, endSeen);
    QVERIFY(m_root->installData("PersistentSettings.json", "/mnt/mntuser/config/PersistentSettings.json"));
    usbGadgetClearReceiveCallback(&onReceive);
    usbGadgetClearDisconnectCallback(&onDisconnect);
    auto *manager = new LumitabConnectionManager(m_app);
    // Runs on early returns from failed checks too, so the manager is gone before cleanup() frees
    // the device root. The socket is declared later and is therefore destroyed first.
    const auto end = qScopeGuard([manager] {
        delete manager;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    manager->initialize();
    QTRY_COMPARE_WITH_TIMEOUT(m_host.configurations().size(), 1, 10000);
    attach();

    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress::LocalHost, manager->tcpListener()->serverPort());
    QVERIFY(tcp.waitForConnected(10000));
    // Polling processes events, which the listener in this thread needs to accept the connection
    // and create the channel.
    QTRY_VERIFY_WITH_TIMEOUT(manager->currentChannel() && !manager->currentChannel()->isUsb(), 10000);
    tcp.write(telegram(20));
    QTRY_VERIFY_WITH_TIMEOUT(tcp.bytesAvailable() >= 8, 10000);
    QCOMPARE(tcp.read(8), LinkTelegram::makeReply(0xC006, 0));

    const auto exchange = [this](const QByteArray &request) { return exchangeOverUsb(request); };
    QCOMPARE(exchange(telegram(20)), LinkTelegram::makeReply(0xC003, 0));
    QCOMPARE(exchange(telegram(21)), LinkTelegram::makeReply(0xC003, 0));
    // The refused USB telegrams must not have displaced the TCP channel.
    QVERIFY(manager->currentChannel() && !manager->currentChannel()->isUsb());

    tcp.disconnectFromHost();
    // The socket may already be unconnected after disconnectFromHost(), and waitForDisconnected()
    // would then return false, so it is asked only when there is something to wait for.
    if (tcp.state() != QAbstractSocket::UnconnectedState)
        QVERIFY(tcp.waitForDisconnected(10000));
    // Polling lets the link process the TCP end first. Without it the USB telegram is sent while
    // the TCP channel may still be current, and it must be served all the same.
    if (endSeen)
        QTRY_VERIFY_WITH_TIMEOUT(!manager->currentChannel() || manager->currentChannel()->isUsb(), 10000);
    QCOMPARE(exchange(telegram(21)), LinkTelegram::makeReply(0xC001, 0));
    QVERIFY(manager->currentChannel() && manager->currentChannel()->isUsb());
    QCOMPARE(exchange(telegram(20)), LinkTelegram::makeReply(0xC006, 0));
}

int main(int argc, char **argv)
{
    // The application object has to exist before the tests run, since initTestCase() looks up the
    // application manager and several tests process events.
    TestApp app(argc, argv);
    TestUsbGadget test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_usbgadget.moc"
