/*
 * Drives FrontPannelManager without a co-processor: each test builds a new panel object, passes
 * raw message bytes to its handlers and watches the signals and sent frames that result. Where the
 * variant matters the status message goes first, because it sets what the panel offers, and
 * readiness and the frames sent on a confirmation depend on that. Pop-ups leave the panel with a
 * module and a code, and such a pair comes back through popUpMessageConfirmed(), so the numbers in
 * the over-current and confirmation tables belong together.
 */
#include "app/FrontPannelManager.h"

#include <QSignalSpy>
#include <QtTest>

using managers::MessageType;
using managers::ModuleListCode;

Q_DECLARE_METATYPE(QList<QByteArray>)

// The front panel's status, fault and detection messages and the frames its confirmations send.
class TestFrontPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void statusMessage_data();
    void statusMessage();
    void detectionReady_data();
    void detectionReady();
    void overCurrentPopUps_data();
    void overCurrentPopUps();
    void confirmationFrames_data();
    void confirmationFrames();
    void detectionAndFirmwarePopUps_data();
    void detectionAndFirmwarePopUps();
};

namespace {
// Builds the nine status bytes: variant, a zero, three application version bytes, a zero, three
// bootloader version bytes. Values above 127 pass through char and have to be read back as
// unsigned.
QByteArray status(int variant, int a, int b, int c, int x = 0, int y = 0, int z = 0)
{
    return QByteArray(1, char(variant)) + QByteArray(1, 0)
           + QByteArray(1, char(a)) + QByteArray(1, char(b)) + QByteArray(1, char(c))
           + QByteArray(1, 0) + QByteArray(1, char(x)) + QByteArray(1, char(y))
           + QByteArray(1, char(z));
}

// The pop-ups a manager reported, as "type module code confirm text".
QStringList popUps(const QSignalSpy &spy)
{
    // Reorders the signal's arguments, which come as text, type, confirm, module, code. An AUX
    // over-current gives "5 7 6 1 Überstrom-AUX-Sensor": type 5, module 7, code 6, to be
    // confirmed.
    QStringList out;
    for (const auto &args : spy)
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(int(args.at(1).value<MessageType>()))
                   .arg(int(args.at(3).value<ModuleListCode>()))
                   .arg(args.at(4).toInt())
                   .arg(args.at(2).toBool() ? 1 : 0)
                   .arg(args.at(0).toString());
    return out;
}

// bytes is taken by value, so the handler gets a writable buffer of its own. Handlers receive no
// length, so the caller must pass at least as many bytes as the handler reads.
void send(FrontPannelManager &panel, void (FrontPannelManager::*handler)(char *), QByteArray bytes)
{
    (panel.*handler)(bytes.data());
}
} // namespace

void TestFrontPanel::initTestCase()
{
    // Needed before the first QSignalSpy: it can only keep arguments whose types are known to the
    // meta-type system, and popUps() reads both enums from them.
    qRegisterMetaType<MessageType>();
    qRegisterMetaType<ModuleListCode>();
}

void TestFrontPanel::statusMessage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("bootloader");
    QTest::addColumn<bool>("aux");
    QTest::addColumn<bool>("can");
    // Version parts are shown in hexadecimal without padding: 10 becomes a, 171 becomes ab. The
    // variant is no set of plain bits: 0 has AUX although no bit is set, 16 has CAN, 17 has both
    // and 200 neither.
    QTest::newRow("AUX panel") << status(0, 1, 10, 0, 2, 0, 255) << "1.a.0" << "2.0.ff" << true << false;
    QTest::newRow("CAN panel") << status(16, 0, 0, 0, 1, 2, 3) << "0.0.0" << "1.2.3" << false << true;
    QTest::newRow("both") << status(17, 16, 171, 9, 0, 0, 1) << "10.ab.9" << "0.0.1" << true << true;
    QTest::newRow("unknown variant") << status(200, 1, 2, 3) << "1.2.3" << "0.0.0" << false << false;
}

void TestFrontPanel::statusMessage()
{
    QFETCH(QByteArray, bytes);
    FrontPannelManager panel;
    QCOMPARE(panel.fpAPPSWVersion(), QStringLiteral("--.--.--"));
    QCOMPARE(panel.fpBTLDSWVersion(), QStringLiteral("--.--.--"));
    QSignalSpy variant(&panel, &FrontPannelManager::frontPanelVariant);
    QSignalSpy canChanged(&panel, &FrontPannelManager::isCANAvailableChanged);
    send(panel, &FrontPannelManager::handleStatusMessage, bytes);
    QTEST(panel.fpAPPSWVersion(), "app");
    QTEST(panel.fpBTLDSWVersion(), "bootloader");
    QTEST(panel.isAUXAvailable(), "aux");
    QTEST(panel.isCANAvailable(), "can");
    QCOMPARE(variant.size(), 1);
    // Where char is signed, variant 200 is held as -56; the signal has to carry 200.
    QCOMPARE(variant.at(0).at(0).toInt(), int(quint8(bytes[0])));
    QCOMPARE(canChanged.size(), panel.isCANAvailable() ? 1 : 0);
    // The flags are never cleared by a later status.
    const bool aux = panel.isAUXAvailable();
    // Variant 16 on a new panel means CAN only, so in the AUX row this shows that AUX stays on
    // while CAN is added.
    send(panel, &FrontPannelManager::handleStatusMessage, status(16, 0, 0, 0));
    QCOMPARE(panel.isAUXAvailable(), aux);
    QVERIFY(panel.isCANAvailable());
}

void TestFrontPanel::detectionReady_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QList<int>>("canStates"); // sent right after the status
    QTest::addColumn<bool>("readyByTimeout");
    QTest::addColumn<int>("readyAtState"); // index into canStates, -1 none
    // Variants 0 and 17 become ready by themselves once the wait is over. A pure CAN panel,
    // variant 16, does not, and needs detection state 0.
    QTest::newRow("AUX panel: after 3 s") << 0 << QList<int>{} << true << -1;
    QTest::newRow("both: after 3 s") << 17 << QList<int>{} << true << -1;
    QTest::newRow("CAN panel, no detection message: never") << 16 << QList<int>{} << false << -1;
    QTest::newRow("CAN panel: on state 0 after 2") << 16 << QList<int>{2, 0} << false << 1;
    QTest::newRow("both: state 0 first, no second at timeout") << 17 << QList<int>{0} << false << 0;
    QTest::newRow("stop states are no readiness") << 16 << QList<int>{2, 1, 3} << false << -1;
}

void TestFrontPanel::detectionReady()
{
    QFETCH(int, variant);
    QFETCH(QList<int>, canStates);
    QFETCH(bool, readyByTimeout);
    QFETCH(int, readyAtState);
    FrontPannelManager panel;
    QSignalSpy ready(&panel, &FrontPannelManager::sensorDetectionReady);
    send(panel, &FrontPannelManager::handleStatusMessage, status(variant, 1, 0, 0));
    for (int i = 0; i < canStates.size(); ++i) {
        send(panel, &FrontPannelManager::handleCanSensorDetectionMessage,
             QByteArray(1, char(canStates[i])) + QByteArray(1, 0));
        // For the states {2, 0} with readyAtState 1 the count is 0 after the first message and 1
        // after the second, so readiness has to come within the handler call.
        QCOMPARE(ready.size(), i >= readyAtState && readyAtState >= 0 ? 1 : 0);
    }
    if (readyByTimeout || readyAtState >= 0) {
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 30000);
    } else {
        QTest::qWait(FrontPannelManager::kSensorDetectionMs + 400); // long enough for a wrong one
        QCOMPARE(ready.size(), 0);
    }
    if (!readyByTimeout)
        return;
    // Another status after the timeout starts no new wait.
    send(panel, &FrontPannelManager::handleStatusMessage, status(variant, 1, 0, 0));
    // Waits out one more full period, so a restarted wait would show up as a second signal.
    QTest::qWait(FrontPannelManager::kSensorDetectionMs + 400);
    QCOMPARE(ready.size(), (readyByTimeout || readyAtState >= 0) ? 1 : 0);
}

void TestFrontPanel::overCurrentPopUps_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<QStringList>("expected");
    // The pop-up code is not the input number: inputs 0 to 5 give codes 6, 5, 1, 2, 3 and 4.
    // Confirming uses that code, so a change here also concerns confirmationFrames_data().
    QTest::newRow("AUX") << 0 << QStringList{"5 7 6 1 Überstrom-AUX-Sensor"};
    QTest::newRow("CAN") << 1 << QStringList{"5 7 5 1 Überstrom-CAN-Sensor"};
    QTest::newRow("INA4") << 2 << QStringList{"5 7 1 1 Überstrom-INA4-Sensor"};
    QTest::newRow("INA3") << 3 << QStringList{"5 7 2 1 Überstrom-INA3-Sensor"};
    QTest::newRow("INA2") << 4 << QStringList{"5 7 3 1 Überstrom-INA2-Sensor"};
    QTest::newRow("INA1") << 5 << QStringList{"5 7 4 1 Überstrom-INA1-Sensor"};
    QTest::newRow("6 is outside the table") << 6 << QStringList{};
    // Read as a signed char this byte would be -1 and pass a check of the upper end alone.
    QTest::newRow("255 is outside the table") << 255 << QStringList{};
}

void TestFrontPanel::overCurrentPopUps()
{
    QFETCH(int, input);
    FrontPannelManager panel;
    QSignalSpy spy(&panel, &FrontPannelManager::signalPopUpMessage);
    send(panel, &FrontPannelManager::handleOverCurrentMessage, QByteArray(1, char(input)));
    QTEST(popUps(spy), "expected");
}

void TestFrontPanel::confirmationFrames_data()
{
    QTest::addColumn<int>("variant"); // -1: no status message yet
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("frames"); // "id:hex" each
    // Over-current is answered by frame 1 with two bytes. CAN sends 01 00, and only if the panel
    // has CAN. AUX sends 00 00 when the panel has both, but 01 00 in the other rows, even before
    // any status.
    QTest::newRow("CAN over-current, CAN panel") << 16 << 7 << 5 << "1:0100";
    QTest::newRow("CAN over-current, both") << 17 << 7 << 5 << "1:0100";
    QTest::newRow("CAN over-current, AUX panel") << 0 << 7 << 5 << "";
    QTest::newRow("AUX over-current, both") << 17 << 7 << 6 << "1:0000";
    QTest::newRow("AUX over-current, AUX panel") << 0 << 7 << 6 << "1:0100";
    QTest::newRow("AUX over-current, CAN panel") << 16 << 7 << 6 << "1:0100";
    QTest::newRow("AUX over-current before any status") << -1 << 7 << 6 << "1:0100";
    QTest::newRow("CAN over-current before any status") << -1 << 7 << 5 << "";
    for (int code = 1; code <= 4; ++code)
        QTest::addRow("INA over-current %d", code) << 17 << 7 << code << "";
    QTest::newRow("CAN detection touched") << 16 << 8 << 2 << "38:";
    QTest::newRow("CAN sensors, any code") << 0 << 8 << 99 << "38:";
    QTest::newRow("other module") << 17 << 3 << 1 << "";
}

void TestFrontPanel::confirmationFrames()
{
    QFETCH(int, variant);
    QFETCH(int, module);
    QFETCH(int, code);
    FrontPannelManager panel;
    QStringList sent;
    panel.setFrameSender([&sent](int id, int size, const void *payload) {
        sent << QStringLiteral("%1:%2").arg(id).arg(QString::fromLatin1(
                    QByteArray(static_cast<const char *>(payload), size).toHex()));
    });
    if (variant >= 0)
        send(panel, &FrontPannelManager::handleStatusMessage, status(variant, 1, 0, 0));
    panel.popUpMessageConfirmed(ModuleListCode(module), code);
    // Several frames would be joined by spaces, so an extra one fails the row; an empty string
    // means nothing was sent.
    QTEST(sent.join(QLatin1Char(' ')), "frames");
}

void TestFrontPanel::detectionAndFirmwarePopUps_data()
{
    QTest::addColumn<int>("message"); // 35, 45 or 54
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("expected");
    // A count of canSensorRunning signals, not a flag: among these rows only detection state 0
    // sends one.
    QTest::addColumn<int>("canRunning");
    // State 2 sends a type 1 message and then type 2 with the same module, code and text; states
    // 0, 1 and 3 send the type 1 message alone.
    QTest::newRow("CAN detection running") << 35 << QByteArray::fromHex("0200")
                                           << QStringList{"1 8 2 0 CAN-Sensorerkennung läuft",
                                                          "2 8 2 0 CAN-Sensorerkennung läuft"} << 0;
    QTest::newRow("CAN detection finished") << 35 << QByteArray::fromHex("0000")
                                            << QStringList{"1 8 2 0 CAN-Sensorerkennung läuft"} << 1;
    QTest::newRow("CAN detection stopped 1") << 35 << QByteArray::fromHex("0100")
                                             << QStringList{"1 8 2 0 CAN-Sensorerkennung läuft"} << 0;
    QTest::newRow("CAN detection stopped 3") << 35 << QByteArray::fromHex("0300")
                                             << QStringList{"1 8 2 0 CAN-Sensorerkennung läuft"} << 0;
    // The state is 16 bits with the low byte first: 02 00 is state 2, while 00 01 is 256, which
    // matches no state and must not be taken for 0.
    QTest::newRow("CAN detection high byte counts") << 35 << QByteArray::fromHex("0001")
                                                    << QStringList{} << 0;
    QTest::newRow("sensor firmware running") << 45 << QByteArray::fromHex("01")
        << QStringList{"2 6 1 0 Firmware-Aktualisierung Sensor Eingänge..."} << 0;
    QTest::newRow("sensor firmware finished") << 45 << QByteArray::fromHex("00")
        << QStringList{"3 6 4 0 Firmware-Aktualisierung Sensor Eingänge abgeschlossen"} << 0;
    QTest::newRow("sensor firmware failed") << 45 << QByteArray::fromHex("07")
        << QStringList{"5 6 3 0 Firmware-Aktualisierung Sensor Eingänge fehlgeschlagen"} << 0;
    // Has no payload and shares module 8 and code 2 with the detection pop-ups, but asks for a
    // confirmation, which then sends frame 38.
    QTest::newRow("too many CAN sensors") << 54 << QByteArray()
        << QStringList{"5 8 2 1 Max. Anzahl von 6 angeschlossenen CAN-Sensoren überschritten"} << 0;
}

void TestFrontPanel::detectionAndFirmwarePopUps()
{
    QFETCH(int, message);
    QFETCH(QByteArray, payload);
    QFETCH(int, canRunning);
    FrontPannelManager panel;
    QSignalSpy spy(&panel, &FrontPannelManager::signalPopUpMessage);
    QSignalSpy running(&panel, &FrontPannelManager::canSensorRunning);
    if (message == 35)
        send(panel, &FrontPannelManager::handleCanSensorDetectionMessage, payload);
    else if (message == 45)
        send(panel, &FrontPannelManager::handleSensorFirmwareUpdateMessage, payload);
    else
        panel.handleMaxCanSensorsMessage();
    QTEST(popUps(spy), "expected");
    QCOMPARE(running.size(), canRunning);
}

QTEST_GUILESS_MAIN(TestFrontPanel)
#include "tst_frontpanel.moc"
