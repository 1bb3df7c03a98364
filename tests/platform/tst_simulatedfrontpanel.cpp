/*
 * Drives the simulated front panel through command lines and start(), comparing the frames it
 * passes to its sender, and sends key events through the desktop key filter, comparing the codes
 * it reports. Both report through callbacks that append to a list, so the order of frames and
 * codes is tested too. Later reports, such as a key's release, the end of a CAN detection or a
 * change of the battery, come while the event loop runs, which is why the tests wait for them with
 * the QTRY macros.
 */
#include "TestDeviceRoot.h"
#include "device/Cm33Frame.h"
#include "platform/DesktopKeyFilter.h"
#include "platform/SimulatedFrontPanel.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtTest>

using platform::DesktopKeyFilter;
using platform::SimulatedFrontPanel;

// The simulated front panel's control commands and reports, and the desktop keys.
class TestSimulatedFrontPanel : public QObject
{
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void powerKeyHeldThenReleased();
    void startReportsPanelAndBattery_data();
    void startReportsPanelAndBattery();
    void batteryDischargesAndCharges();
    void desktopKeys();
    void desktopKeyHeld_data();
    void desktopKeyHeld();
};

namespace {
// Collects frames in sending order, the id in decimal and the payload in hex: id 44 with the byte
// 2 becomes "44:02". The sender keeps a pointer to this object, so it must be declared before the
// panel that uses it.
struct Sent
{
    QStringList frames; // "id:hex"
    SimulatedFrontPanel::FrameSender sender()
    {
        return [this](std::uint16_t id, const QByteArray &payload) {
            frames << QStringLiteral("%1:%2").arg(id).arg(QString::fromLatin1(payload.toHex()));
        };
    }
};
} // namespace

void TestSimulatedFrontPanel::commands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("frames");
    // The payload is the key code: F1 to F4 are 2 to 5, while the power key sends 0 when pressed
    // and 1 when released.
    QTest::newRow("F1") << "key F1" << "ok" << QStringList{"44:02"};
    QTest::newRow("f4, any case") << "key f4 20" << "ok" << QStringList{"44:05"};
    // Only the press is seen here, because the release follows later from the event loop.
    QTest::newRow("power key down first") << "key POWER" << "ok" << QStringList{"44:00"};
    QTest::newRow("unknown key") << "key F5" << "error unknown key" << QStringList{};
    QTest::newRow("bad hold") << "key F1 -3" << "error bad hold time" << QStringList{};
    QTest::newRow("hold too long") << "key F1 600001" << "error bad hold time" << QStringList{};
    QTest::newRow("no key") << "key" << "error usage: key F1|F2|F3|F4|POWER [HOLD_MS]" << QStringList{};
    // Numbers go low byte first: the leading e8 1c is 0x1CE8, or 7400 mV, and the closing 00 40 is
    // 0x4000, the charger bit.
    QTest::newRow("battery") << "battery 7400 1" << "ok"
                             << QStringList{"39:e81c1900ba13521c84030000b00400000040"};
    QTest::newRow("battery, bad charger") << "battery 7400 2" << "error usage: battery MILLIVOLTS CHARGER" << QStringList{};
    // The voltage travels in two bytes, so 70000 would not fit.
    QTest::newRow("battery, too high") << "battery 70000 0" << "error usage: battery MILLIVOLTS CHARGER" << QStringList{};
    QTest::newRow("AUX panel") << "panel 0" << "ok" << QStringList{"23:0000010a0000010200"};
    // The state is the first byte, 16 being 0x10. A detection frame with the word 2 follows;
    // states 0 and 255 send none.
    QTest::newRow("CAN panel starts a detection") << "panel 16" << "ok"
                                                  << QStringList{"23:1000010a0000010200", "35:0200"};
    QTest::newRow("any variant byte") << "panel 255" << "ok" << QStringList{"23:ff00010a0000010200"};
    QTest::newRow("panel out of range") << "panel 256" << "error usage: panel STATE (0..255)" << QStringList{};
    QTest::newRow("over-current") << "overcurrent 5" << "ok" << QStringList{"31:05"};
    // A state without a meaning of its own is still passed on unchanged: 200 is 0xc8.
    QTest::newRow("over-current outside the table") << "overcurrent 200" << "ok" << QStringList{"31:c8"};
    // 258 is 0x0102 and goes out as 02 01.
    QTest::newRow("CAN detection word") << "candetect 258" << "ok" << QStringList{"35:0201"};
    QTest::newRow("sensor firmware") << "sensorfw 1" << "ok" << QStringList{"45:01"};
    QTest::newRow("sensor firmware, not a number") << "sensorfw x" << "error usage: sensorfw STATE (0..255)" << QStringList{};
    QTest::newRow("missing state") << "overcurrent" << "error usage: overcurrent STATE (0..255)" << QStringList{};
}

void TestSimulatedFrontPanel::commands()
{
    QFETCH(QString, line);
    TestDeviceRoot root;
    Sent sent;
    SimulatedFrontPanel panel(sent.sender());
    QTEST(panel.command(line.split(QLatin1Char(' '))), "answer");
    QTEST(sent.frames, "frames");
}

void TestSimulatedFrontPanel::powerKeyHeldThenReleased()
{
    TestDeviceRoot root;
    Sent sent;
    SimulatedFrontPanel panel(sent.sender());
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(panel.command({"key", "POWER", "300"}), QStringLiteral("ok"));
    QCOMPARE(sent.frames, QStringList{"44:00"});
    QTRY_COMPARE_WITH_TIMEOUT(sent.frames, (QStringList{"44:00", "44:01"}), 30000);
    // The timer was started before the command, so it covers the whole hold of 300 ms; 10 ms are
    // left for timer tolerance.
    QVERIFY(timer.elapsed() >= 290);
}

void TestSimulatedFrontPanel::startReportsPanelAndBattery_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("canDetection");
    // No scenario file is written for this row, and the panel starts in state 16.
    QTest::newRow("default: CAN panel") << QByteArray() << "23:1000010a0000010200" << true;
    QTest::newRow("scenario: AUX panel") << QByteArray(R"({"panel": 0})") << "23:0000010a0000010200" << false;
    // The entry for the sensors does not disturb the reading of the panel state, 17 or 0x11.
    QTest::newRow("scenario: both") << QByteArray(R"({"panel": 17, "sensors": []})") << "23:1100010a0000010200" << true;
    // A value that is not a number falls back to the default state, so the frame equals that of
    // the first row.
    QTest::newRow("scenario: bad value") << QByteArray(R"({"panel": "x"})") << "23:1000010a0000010200" << true;
}

void TestSimulatedFrontPanel::startReportsPanelAndBattery()
{
    QFETCH(QByteArray, scenario);
    QFETCH(QString, status);
    QFETCH(bool, canDetection);
    TestDeviceRoot root;
    if (!scenario.isEmpty())
        QVERIFY(root.writeFile(QStringLiteral("/run/cm33-scenario.json"), scenario));
    Sent sent;
    SimulatedFrontPanel panel(sent.sender());
    panel.start();
    // The status comes first and the battery last, with the detection between them if there is
    // one. This holds right after start(), before the event loop can add further frames.
    QVERIFY(sent.frames.size() >= 2);
    QCOMPARE(sent.frames.first(), status);
    QVERIFY(sent.frames.last().startsWith(QStringLiteral("39:")));
    if (canDetection) {
        QCOMPARE(sent.frames.at(1), QStringLiteral("35:0200"));
        // The word 2 reported a running detection; the word 0 that ends it comes later.
        QTRY_VERIFY_WITH_TIMEOUT(sent.frames.contains(QStringLiteral("35:0000")), 30000);
    } else {
        QCOMPARE(sent.frames.size(), 2);
    }
    panel.start(); // once only
    QVERIFY(sent.frames.count(status) == 1);
}

void TestSimulatedFrontPanel::batteryDischargesAndCharges()
{
    TestDeviceRoot root;
    Sent sent;
    SimulatedFrontPanel panel(sent.sender());
    QCOMPARE(panel.command({"battery", "6000", "0"}), QStringLiteral("ok"));
    panel.start();
    QTRY_VERIFY_WITH_TIMEOUT(panel.battery().millivolts < 6000, 30000);
    // The voltage is put back to 6000 along with the charger, so that a value above 6000 can only
    // come from charging.
    QCOMPARE(panel.command({"battery", "6000", "1"}), QStringLiteral("ok"));
    const QByteArray charging = SimulatedFrontPanel::batteryPayload(panel.battery());
    // Byte 17 is the high byte of the last 16-bit word, so the word's bit 14 is bit 6 here, 0x40.
    QCOMPARE(quint8(charging[17]) & 0x40, 0x40); // charger bit 14
    QTRY_VERIFY_WITH_TIMEOUT(panel.battery().millivolts > 6000, 30000);
}

void TestSimulatedFrontPanel::desktopKeys()
{
    QList<int> codes;
    DesktopKeyFilter filter([&codes](std::uint8_t code) { codes << code; });
    // Installed on the application, the filter sees the events of every window, so it has to be
    // removed before it goes out of scope.
    qApp->installEventFilter(&filter);
    QWindow window;
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    QTest::keyClick(&window, Qt::Key_F4);
    QTest::keyPress(&window, Qt::Key_F5);
    // Held keys repeat on a desktop: the repeats are not new presses.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&window, &repeat);
    QTest::keyRelease(&window, Qt::Key_F5);
    QTest::keyClick(&window, Qt::Key_A);
    QTest::keyClick(&window, Qt::Key_F2);
    QTest::keyClick(&window, Qt::Key_F3);
    qApp->removeEventFilter(&filter);
    // F1 gives 2, F4 gives 5, F5 gives 0 and 1, F2 gives 3 and F3 gives 4; the repeat and the A
    // key add nothing. The release of F5 must come out before the code of the next key.
    QCOMPARE(codes, (QList<int>{2, 5, 0, 1, 3, 4}));
}

void TestSimulatedFrontPanel::desktopKeyHeld_data()
{
    // Key events as X delivers them, each with its time stamp (ms): 'p' press, 'r' release, and
    // for the repeats of a held key 'P' and 'R' where the windowing layer marked them as such.
    // Its mark depends on whether it saw the press behind the release, so the same pair also
    // comes unmarked.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QList<int>>("codes");
    QString marked = "p1000";
    QString unmarked = "p1000";
    // The first repeat comes 660 ms after the press and the others every 40 ms, up to 5980. Each
    // is a release and a press with the same time stamp, as arg() fills both places of %1; the
    // real release at 6010 has no press beside it.
    for (int t = 1660; t < 6000; t += 40) {
        marked += QStringLiteral(" R%1 P%1").arg(t);
        unmarked += QStringLiteral(" r%1 p%1").arg(t);
    }
    marked += " r6010";
    unmarked += " r6010";
    QTest::newRow("power key held, repeats marked") << int(Qt::Key_F5) << marked << QList<int>{0, 1};
    QTest::newRow("power key held, repeats unmarked") << int(Qt::Key_F5) << unmarked << QList<int>{0, 1};
    QTest::newRow("F1 held, repeats unmarked") << int(Qt::Key_F1) << unmarked << QList<int>{2};
    QTest::newRow("F4 held, repeats marked") << int(Qt::Key_F4) << marked << QList<int>{5};
    // A remote viewer repeats a held key as presses alone.
    QString viewer = "p1000";
    // No releases come between these presses, so a press of a key that is still down has to count
    // as a repeat.
    for (int t = 1660; t < 6000; t += 40)
        viewer += QStringLiteral(" p%1").arg(t);
    viewer += " r6010";
    QTest::newRow("power key held in a viewer") << int(Qt::Key_F5) << viewer << QList<int>{0, 1};
    QTest::newRow("F1 held in a viewer") << int(Qt::Key_F1) << viewer << QList<int>{2};
    // The release at 6010 ends the first hold, so the press at 6200 counts as a new one and 4
    // appears twice.
    QTest::newRow("F3 held in a viewer, then pressed again") << int(Qt::Key_F3) << viewer + " p6200 r6280"
                                                             << QList<int>{4, 4};
    // Two quick presses are two, and a pair of one time stamp without a time is no repeat.
    QTest::newRow("power key twice") << int(Qt::Key_F5) << "p1000 r1080 p1150 r1230" << QList<int>{0, 1, 0, 1};
    QTest::newRow("F2 twice without times") << int(Qt::Key_F2) << "p0 r0 p0 r0" << QList<int>{3, 3};
}

// A held key reaches the program as one press (and for the power key one release).
void TestSimulatedFrontPanel::desktopKeyHeld()
{
    QFETCH(int, key);
    QFETCH(QString, events);
    QFETCH(QList<int>, codes);
    QList<int> sent;
    DesktopKeyFilter filter([&sent](std::uint8_t code) { sent << code; });
    qApp->installEventFilter(&filter);
    QWindow window;
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QString &event : events.split(QLatin1Char(' '))) {
        const QChar kind = event.at(0);
        // The letter gives the type and its case the repeat mark: "R1660" is a release marked as a
        // repeat, at 1660 ms.
        QKeyEvent ev(kind.toLower() == QLatin1Char('p') ? QEvent::KeyPress : QEvent::KeyRelease, key,
                     Qt::NoModifier, QString(), kind.isUpper());
        ev.setTimestamp(event.mid(1).toULong());
        // The events are delivered at once, one after another, so a hold of five seconds passes in
        // a moment and only the time stamps tell how far apart the events are.
        QCoreApplication::sendEvent(&window, &ev);
    }
    // The last release is held back; once the filter has handed it on or dropped it, no code
    // can come without another key event, so the codes are complete.
    QTRY_VERIFY(!filter.releaseWaiting());
    QCOMPARE(sent, codes);
    qApp->removeEventFilter(&filter);
}

QTEST_MAIN(TestSimulatedFrontPanel)
#include "tst_simulatedfrontpanel.moc"
