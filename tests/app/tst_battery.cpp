/*
 * Feeds the battery manager hand-built messages and checks the charge, its texts, the pop-up
 * warnings and the shutdown request. The state carries over from message to message, so the order
 * of the deliver() calls is part of each test. Some decisions look at the charger of the message
 * before, others at the current one: charging, the low-battery check and the temperature check lag
 * by one message, while the shutdown request and the supply voltage do not. This is why several
 * tests deliver the same message twice.
 */
#include "app/BatteryManager.h"

#include <QSignalSpy>
#include <QtTest>

#include <array>

using managers::MessageType;
using managers::ModuleListCode;

// Battery messages give the charge, its texts, the warnings and the battery-empty request.
class TestBattery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void chargeAndTexts_data();
    void chargeAndTexts();
    void equalLimitsGiveZero();
    void shutdownRequestedOnce();
    void emptyLimitTheBatteryNeverMetPowersNothingOff();
    void emptyLimitCountsOnceTheBatteryWasAbove();
    void storedLimitsOutsideTheirRangesAreNotUsed();
    void lowBatteryWarningOncePerDischarge();
    void temperatureWarnings_data();
    void temperatureWarnings();
    void chargingFollowsPreviousCharger();
};

namespace {
constexpr quint16 kCharger = 0x4000;

// The defaults describe a device running on a healthy battery without a charger, so a test sets
// only what it is about.
struct Message
{
    int millivolts = 7400;
    int temperature = 25;
    int vbus = 0;
    int system = 7300;
    int charge = 0;
    int discharge = 300;
    int input = 0;
    quint16 status = 0;
};

// Packs nine 16-bit words, low byte first, in the order the handler reads them: 7400 becomes 0xE8,
// 0x1C and -5 becomes 0xFB, 0xFF. The handler gets a bare pointer without a length, so all nine
// words must be there, including the eighth, which is 0 here.
void deliver(BatteryManager &battery, const Message &m)
{
    const std::array<int, 9> words{m.millivolts, m.temperature, m.vbus, m.system, m.charge,
                                   m.discharge, m.input, 0, m.status};
    QByteArray bytes;
    for (int w : words) {
        bytes.append(char(w & 0xFF));
        bytes.append(char((w >> 8) & 0xFF));
    }
    battery.handleBatteryMessage(bytes.data());
}

// A charger shows in four fields that belong together: the status bit, the supply voltage, a
// charge current of 800 and no discharge. Setting just one of them would describe a state that the
// tests do not mean.
Message at(int millivolts, bool charger = false, int temperature = 25)
{
    Message m;
    m.millivolts = millivolts;
    m.temperature = temperature;
    if (charger) {
        m.status = kCharger;
        m.vbus = 5100;
        m.charge = 800;
        m.discharge = 0;
    }
    return m;
}

// The pop-up text is the first argument of the signal.
QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << args.at(0).toString();
    return out;
}
} // namespace

// The enum types must be known to the meta-type system before a QSignalSpy can record them as
// signal arguments and value<>() can read them back.
void TestBattery::initTestCase()
{
    qRegisterMetaType<MessageType>();
    qRegisterMetaType<ModuleListCode>();
}

// The percent is (mV - 5600) * 100 / 2600, cut off and limited to 0 to 100: 7400 gives 180000 /
// 2600 = 69. The rows sit on both sides of the status steps: 10 is still 0, 20 is still 1 and 75
// is still 3. The voltage text is rounded to two places, so 5886 mV reads 5,89.
void TestBattery::chargeAndTexts_data()
{
    QTest::addColumn<int>("millivolts");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("voltage");
    QTest::newRow("6900 mV: half") << 6900 << 50 << 2 << "6,90";
    QTest::newRow("7400 mV") << 7400 << 69 << 3 << "7,40";
    QTest::newRow("below empty") << 5500 << 0 << 0 << "5,50";
    QTest::newRow("above full") << 8400 << 100 << 4 << "8,40";
    QTest::newRow("0 mV") << 0 << 0 << 0 << "0,00";
    // The largest 16-bit value shows that the voltage is read as unsigned; read as signed it would
    // be -1 and give 0 %.
    QTest::newRow("65535 mV") << 65535 << 100 << 4 << "65,54";
    QTest::newRow("10 %") << 5860 << 10 << 0 << "5,86";
    QTest::newRow("11 %: status 1") << 5886 << 11 << 1 << "5,89";
    QTest::newRow("75 %: status 3") << 7550 << 75 << 3 << "7,55";
    QTest::newRow("76 %: status 4") << 7576 << 76 << 4 << "7,58";
    QTest::newRow("20 %") << 6120 << 20 << 1 << "6,12";
    QTest::newRow("21 %: status 2") << 6146 << 21 << 2 << "6,15";
}

void TestBattery::chargeAndTexts()
{
    QFETCH(int, millivolts);
    QFETCH(int, percent);
    BatteryManager battery; // the co-processor data defaults: full 8200 mV, empty 5600 mV
    QCOMPARE(battery.status(), 0);
    QCOMPARE(battery.valueText(), QStringLiteral("0%"));
    Message m = at(millivolts);
    // The temperature, unlike the voltage, is a signed word.
    m.temperature = -5;
    m.discharge = 420;
    m.input = 17;
    deliver(battery, m);
    QCOMPARE(battery.chargePercent(), percent);
    QTEST(battery.status(), "status");
    QCOMPARE(battery.valueText(), QString::number(percent) + QLatin1Char('%'));
    QTEST(battery.batteryVoltage(), "voltage");
    QCOMPARE(battery.systemVoltage(), QStringLiteral("7,30"));
    QCOMPARE(battery.temperature(), QStringLiteral("-5")); // no charger: never too cold
    // Discharge counts as negative, so a discharge of 420 with no charge current gives -420.
    QCOMPARE(battery.batteryCurrent(), QStringLiteral("-420"));
    QCOMPARE(battery.signedBatteryCurrent(), -420.0);
    QCOMPARE(battery.inputCurrent(), QStringLiteral("17"));
    QCOMPARE(battery.voltageVBUS(), QStringLiteral("0,00"));
}

// With equal limits the span is zero and the percent formula would divide by it; the result is
// fixed at 0 even though 7000 mV lies above both.
void TestBattery::equalLimitsGiveZero()
{
    BatteryManager battery;
    battery.setVoltageLimits(6000, 6000);
    deliver(battery, at(7000, true));
    QCOMPARE(battery.chargePercent(), 0);
}

void TestBattery::shutdownRequestedOnce()
{
    BatteryManager battery;
    QSignalSpy shutdown(&battery, &BatteryManager::signalShutDownDevice);
    deliver(battery, at(5500, true)); // empty, but charging
    QCOMPARE(shutdown.size(), 0);
    // The message before had a charger, yet the request comes at once: this check uses the charger
    // of the current message.
    deliver(battery, at(5500));
    QCOMPARE(shutdown.size(), 1);
    deliver(battery, at(5500));
    deliver(battery, at(5400));
    // Neither charging in between nor a new drop to the limit repeats the request; it is sent once
    // in the life of the object.
    deliver(battery, at(7000, true));
    deliver(battery, at(5600));
    QCOMPARE(shutdown.size(), 1);
}

// A stored empty limit above the battery's voltage (9000 mV at 7900 mV) would switch the device
// off at every start: the default limit counts until the battery was seen above the stored one.
void TestBattery::emptyLimitTheBatteryNeverMetPowersNothingOff()
{
    BatteryManager battery;
    battery.setVoltageLimits(9500, 9000);
    QSignalSpy shutdown(&battery, &BatteryManager::signalShutDownDevice);
    for (int i = 0; i < 3; ++i)
        deliver(battery, at(7900));
    QCOMPARE(shutdown.size(), 0);
    // A voltage equal to the limit already counts as empty.
    deliver(battery, at(5600)); // the default limit still holds for an empty battery
    QCOMPARE(shutdown.size(), 1);
}

// The 7000 mV message is the turning point: before it 6400 mV is harmless although it is below
// 6500, after it 6500 itself asks for the shutdown.
void TestBattery::emptyLimitCountsOnceTheBatteryWasAbove()
{
    BatteryManager battery;
    battery.setVoltageLimits(8200, 6500);
    QSignalSpy shutdown(&battery, &BatteryManager::signalShutDownDevice);
    deliver(battery, at(6400)); // below it from the start: the default 5600 mV counts
    QCOMPARE(shutdown.size(), 0);
    deliver(battery, at(7000));
    deliver(battery, at(6500));
    QCOMPARE(shutdown.size(), 1);
}

// Each stored limit is checked on its own, and only the one outside its range is replaced by its
// default. In the first case (7900 - 5600) * 100 / 2600 = 88; in the second the valid 5000 stays,
// so (6600 - 5000) * 100 / 3200 = 50. The third pair is used as given: 2000 of 4000.
void TestBattery::storedLimitsOutsideTheirRangesAreNotUsed()
{
    BatteryManager battery;
    battery.setStoredVoltageLimits(8200, 9000); // empty above its range: 5600 mV
    deliver(battery, at(7900));
    QCOMPARE(battery.chargePercent(), 88);
    battery.setStoredVoltageLimits(7000, 5000); // full below its range: 8200 mV
    deliver(battery, at(6600));
    QCOMPARE(battery.chargePercent(), 50);
    battery.setStoredVoltageLimits(9000, 5000);
    deliver(battery, at(7000));
    QCOMPARE(battery.chargePercent(), 50);
}

void TestBattery::lowBatteryWarningOncePerDischarge()
{
    BatteryManager battery;
    QSignalSpy popUps(&battery, &BatteryManager::signalPopUpMessage);
    deliver(battery, at(7000));
    deliver(battery, at(5860)); // 10 %
    QCOMPARE(texts(popUps), QStringList{"Batterie schwach. Ladegerät anschließen"});
    const auto args = popUps.at(0);
    QCOMPARE(args.at(1).value<MessageType>(), managers::Warning);
    QCOMPARE(args.at(2).toBool(), true);
    QCOMPARE(args.at(3).value<ModuleListCode>(), managers::ModulePower);
    QCOMPARE(args.at(4).toInt(), 1);
    // Further drops in the same discharge stay silent; the warning is spent until a charger has
    // been seen.
    deliver(battery, at(5834)); // 9 %
    deliver(battery, at(5808)); // 8 %
    QCOMPARE(popUps.size(), 1);
    // A message with the charger re-arms it; the next discharge below 11 % warns again (the
    // check looks at the charger of the message before).
    deliver(battery, at(6000, true));
    // At 10 % again, but the message before still had the charger, so the warning waits for the
    // next one.
    deliver(battery, at(5860));
    QCOMPARE(popUps.size(), 1);
    deliver(battery, at(5834));
    QCOMPARE(popUps.size(), 2);
}

void TestBattery::temperatureWarnings_data()
{
    QTest::addColumn<QList<int>>("temperatures"); // each with the charger present
    QTest::addColumn<bool>("charging"); // charge current above 50 mA
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("shown");
    const QString hot = QStringLiteral("Temperatur zu hoch. Batterie wird nicht geladen.");
    const QString cold = QStringLiteral("Temperatur zu gering. Batterie wird nicht geladen.");
    // The charger of a message counts from the next one on.
    QTest::newRow("45 once") << QList<int>{25, 45, 45} << true << QStringList{hot} << "45";
    QTest::newRow("45, 30, 45") << QList<int>{25, 45, 30, 45} << true << QStringList{hot, hot} << "45";
    QTest::newRow("44 is not too hot") << QList<int>{25, 44} << true << QStringList{} << "44";
    // Cold counts only when the battery is not charging, so the real temperature is shown here. In
    // the next row the charge current is 0, and the text turns to dashes.
    QTest::newRow("cold while charging: no warning") << QList<int>{25, 25, 1} << true << QStringList{} << "1";
    QTest::newRow("-5 without charge current") << QList<int>{-5, -5, -5} << false << QStringList{cold} << "---";
    QTest::newRow("cold, then warm") << QList<int>{-5, -5, 20} << false << QStringList{cold} << "20";

}

void TestBattery::temperatureWarnings()
{
    QFETCH(QList<int>, temperatures);
    QFETCH(QStringList, expected);
    QFETCH(bool, charging);
    BatteryManager battery;
    QSignalSpy popUps(&battery, &BatteryManager::signalPopUpMessage);
    for (int t : temperatures) {
        Message m = at(7000, true, t);
        if (!charging)
            m.charge = 0;
        deliver(battery, m);
    }
    QCOMPARE(texts(popUps), expected);
    QTEST(battery.temperature(), "shown");
    // Unplugging the charger ends the excursion.
    deliver(battery, at(7000, false, temperatures.last()));
    deliver(battery, at(7000, false, temperatures.last()));
    QCOMPARE(battery.temperature(), QString::number(temperatures.last()));
}

// Supply voltage and charge current follow the message at hand, while charging also needs a
// charger in the message before, so it turns true with the second message.
void TestBattery::chargingFollowsPreviousCharger()
{
    BatteryManager battery;
    QSignalSpy charging(&battery, &BatteryManager::isBatteryChargingChanged);
    deliver(battery, at(7000, true));
    QVERIFY(battery.vbusPresence());
    QVERIFY(!battery.isBatteryCharging()); // the previous message had no charger
    QCOMPARE(battery.voltageVBUS(), QStringLiteral("5,10"));
    QCOMPARE(battery.batteryCurrent(), QStringLiteral("800"));
    QVERIFY(battery.isChargeCurrentPresent());
    deliver(battery, at(7000, true));
    QVERIFY(battery.isBatteryCharging());
    QCOMPARE(charging.size(), 1);
    Message weak = at(7000, true);
    // Exactly 50 is not enough; the charge current has to be above it.
    weak.charge = 50;
    deliver(battery, weak);
    QVERIFY(!battery.isBatteryCharging());
    deliver(battery, at(7000));
    QVERIFY(!battery.vbusPresence());
    QCOMPARE(battery.voltageVBUS(), QStringLiteral("0,00"));
    QVERIFY(!battery.isVbusVoltagePresent());
}

QTEST_GUILESS_MAIN(TestBattery)
#include "tst_battery.moc"
