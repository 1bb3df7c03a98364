/*
 * Drives the settings adapters for CSV format, display energy, keyboard layout, WiFi, units and
 * date against a device root with factory settings. A typical test calls a setter, then compares
 * the adapter's getter, the value kept by PersistentSettings and, for WiFi, what the WiFi manager
 * or hostapd's file holds. PersistentSettings is a shared singleton, so each test starts from a
 * new root and ends with a fresh store. Restart tests let the first adapter go out of scope, renew
 * the store and build a second adapter, which can know only what was saved.
 */
#include "../device/SettingsFixture.h"
#include "OtherThread.h"
#include "TestDeviceRoot.h"
#include "app/CSVFormatSettings.h"
#include "app/DisplayEnergySettings.h"
#include "app/KeyboardSettings.h"
#include "app/TimeDateSettings.h"
#include "app/UnitsSettings.h"
#include "app/WiFiConnectivitySettings.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

using managers::PersistentSettings;

namespace {
// Asks the settings store rather than an adapter, so a setter that changes only its own member
// fails the comparison. Two tests have a local variable of the same name and must write ::stored
// to reach this function.
QString stored(const char *group, const char *key)
{
    return PersistentSettings::getInstance()->readValueFromFile(group, key);
}
} // namespace

// Qt Test runs the private slots as tests, apart from init and cleanup, which it calls around each
// test and each data row. A slot ending in _data fills the table for the slot of the same name
// without that ending, so the two must be renamed together.
class TestDeviceSettingsAdapters : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_root = settingsfixture::rootWithFactorySettings();
        // A failed check here makes Qt Test skip the test body, so no test runs without a device
        // root.
        QVERIFY(m_root);
    }
    void cleanup()
    {
        // The store is replaced while the device root still exists, and the root goes last. Keep
        // this order, so that the store is not renewed after its directory tree is gone.
        settingsfixture::freshStore();
        m_root.reset();
    }

    void csvFormat_data();
    void csvFormat();
    void displayEnergyTexts();
    void keyboardLayouts_data();
    void keyboardLayouts();
    void wifiNames_data();
    void wifiNames();
    void wifiPassPhrases_data();
    void wifiPassPhrases();
    void wifiSwitch();
    void wifiRestoredOffAfterRestart();
    void wifiSecurityHandedOver();
    void wifiChannelShownIsTheAccessPoints_data();
    void wifiChannelShownIsTheAccessPoints();
    void maintenanceWritesRunOnTheGuiThread();

private:
    std::unique_ptr<TestDeviceRoot> m_root;
};

void TestDeviceSettingsAdapters::csvFormat_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("comma") << 0 << "Komma";
    QTest::newRow("point") << 1 << "Punkt";
    // An unknown number keeps its value and only its text falls back: 5 stays 5 in the adapter and
    // in the store, but reads "Komma".
    QTest::newRow("unknown 5") << 5 << "Komma";
}

void TestDeviceSettingsAdapters::csvFormat()
{
    QFETCH(int, stored);
    QFETCH(QString, text);
    PersistentSettings::getInstance()->setValue("DeviceInfo", "CsvFormat", QString::number(stored));
    // The value must be in the store and loaded before the adapter is built, because the checks
    // below expect the adapter to have it right after construction.
    PersistentSettings::getInstance()->load();
    CSVFormatSettings csv;
    QCOMPARE(csv.csvFormat(), stored);
    QCOMPARE(csv.csvFormatString(), text);
    QCOMPARE(::stored("DeviceInfo", "CsvFormat"), QString::number(stored)); // written back as is

    QSignalSpy changed(&csv, &CSVFormatSettings::csvFormatChanged);
    QSignalSpy textChanged(&csv, &CSVFormatSettings::csvFormatStringChanged);
    // Picks a value that differs in each row: 0 becomes 1, 1 becomes 0 and the unknown 5 becomes
    // 1. One signal of each kind is therefore expected in all three rows.
    csv.setCsvFormat(stored == 1 ? 0 : 1);
    QCOMPARE(csv.csvFormatString(), QString(stored == 1 ? "Komma" : "Punkt"));
    QCOMPARE(::stored("DeviceInfo", "CsvFormat"), QString::number(stored == 1 ? 0 : 1));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(textChanged.size(), 1);
}

void TestDeviceSettingsAdapters::displayEnergyTexts()
{
    DisplayEnergySettings display;
    QVERIFY(!display.autoPowerOff());
    // Until the first set call the text is empty, although the switch already reads false.
    // "Automatisch inaktiv" appears only after an explicit setAutoPowerOff(false).
    QVERIFY(display.autoPowerOffString().isEmpty());
    QSignalSpy textChanged(&display, &DisplayEnergySettings::autoPowerOffStringChanged);
    display.setAutoPowerOff(true);
    QCOMPARE(display.autoPowerOffString(), QString("Automatisch aktiv"));
    display.setAutoPowerOff(false);
    QCOMPARE(display.autoPowerOffString(), QString("Automatisch inaktiv"));
    display.setAutoPowerOffString("10 min");
    QCOMPARE(display.autoPowerOffString(), QString("10 min"));
    // Three text changes: switching on, switching off, and the free text, which replaces the text
    // derived from the switch.
    QCOMPARE(textChanged.size(), 3);
}

void TestDeviceSettingsAdapters::keyboardLayouts_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");
    QTest::newRow("QWERTZ") << 0 << "QWERTZ";
    QTest::newRow("QWERTY") << 1 << "QWERTY";
    QTest::newRow("AZERTY") << 2 << "AZERTY";
    QTest::newRow("unknown 3") << 3 << "QWERTZ";
}

void TestDeviceSettingsAdapters::keyboardLayouts()
{
    QFETCH(int, format);
    QFETCH(QString, text);
    {
        KeyboardSettings keyboard;
        QCOMPARE(keyboard.keyboardFormat(), 0);
        QSignalSpy changed(&keyboard, &KeyboardSettings::keyboardFormatChanged);
        keyboard.setKeyboardFormat(format);
        QCOMPARE(keyboard.keyboardFormatQString(), text);
        // The signal comes once even in the QWERTZ row, where 0 is set over 0, so the setter must
        // not return early on an equal value.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(stored("Keyboard Format", "Keyboard Format Index"), QString::number(format));
        keyboard.setDisableCharactersPageEditName(true);
        QVERIFY(keyboard.disableCharactersPageEditName());
    }
    // Stands for a restart. The block above has already destroyed the first adapter, so the layout
    // can only come from what was saved.
    settingsfixture::freshStore()->init();
    KeyboardSettings keyboard;
    QCOMPARE(keyboard.keyboardFormat(), format);
    QCOMPARE(keyboard.keyboardFormatQString(), text);
    // This flag was set to true above and is false again here: unlike the layout, it does not
    // outlive a restart.
    QVERIFY(!keyboard.disableCharactersPageEditName());
}

// The limit is 32 bytes in UTF-8, not 32 characters. "Prüfstand-Ä" has 11 characters and 13 bytes
// and passes, while 17 umlauts make 34 bytes and fail. Control characters are refused as well;
// hostapd's file is read line by line, so a line break in a name would begin a new setting.
void TestDeviceSettingsAdapters::wifiNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "QOVII-4711" << true;
    QTest::newRow("32 bytes") << QString(32, 'a') << true;
    QTest::newRow("umlauts within 32 bytes") << QString::fromUtf8("Prüfstand-Ä") << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("33 bytes") << QString(33, 'a') << false;
    QTest::newRow("16 umlauts are 32 bytes, 17 are not") << QString(17, QChar(0xE4)) << false;
    QTest::newRow("new line") << "net\nwpa=0" << false;
    QTest::newRow("tab") << "a\tb" << false;
}

void TestDeviceSettingsAdapters::wifiNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    WiFiConnectivitySettings wifi;
    wifi.setWifiSSID("Before");
    // The spy is created after the first name is set, so it counts only the call under test.
    QSignalSpy changed(&wifi, &WiFiConnectivitySettings::wifiSSIDChanged);
    wifi.setWifiSSID(name);
    const QString expected = accepted ? name : QString("Before");
    QCOMPARE(wifi.wifiSSID(), expected);
    QCOMPARE(wifi.wifiManager()->ssid(), expected);
    QCOMPARE(stored("WLAN", "Name"), expected);
    // One signal is expected for refused names too, although the name stays "Before". A screen
    // bound to the property then reads the old name again instead of keeping the typed one.
    QCOMPARE(changed.size(), 1);
}

// The rules depend on the security type. With type 2 a pass phrase needs 8 to 63 characters and no
// umlauts; blanks are fine. With type 0 a short one passes, but the upper limit counts bytes: 32
// umlauts are 64 bytes and fail. Line breaks are refused in both.
void TestDeviceSettingsAdapters::wifiPassPhrases_data()
{
    QTest::addColumn<int>("security");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("WPA 8") << 2 << "12345678" << true;
    QTest::newRow("WPA 63") << 2 << QString(63, 'x') << true;
    QTest::newRow("WPA with blanks") << 2 << "a b c d e" << true;
    QTest::newRow("WPA 7") << 2 << "1234567" << false;
    QTest::newRow("WPA 64") << 2 << QString(64, 'x') << false;
    QTest::newRow("WPA umlaut") << 2 << QString::fromUtf8("passwört1") << false;
    QTest::newRow("WPA new line") << 2 << "abcdefgh\nwpa=0" << false;
    QTest::newRow("open short") << 0 << "abc" << true;
    QTest::newRow("open 63") << 0 << QString(63, 'x') << true;
    QTest::newRow("open 64") << 0 << QString(64, 'x') << false;
    QTest::newRow("open 64 bytes in 32 umlauts") << 0 << QString(32, QChar(0xFC)) << false;
    QTest::newRow("open new line") << 0 << "abc\ndef" << false;
}

void TestDeviceSettingsAdapters::wifiPassPhrases()
{
    QFETCH(int, security);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    WiFiConnectivitySettings wifi;
    // The type comes first because it decides which pass phrases are accepted. The starting pass
    // phrase has nine characters and so is valid under both types used in the table.
    wifi.setSecurityType(security);
    wifi.setWifiPassword("Vorher123");
    wifi.setWifiPassword(password);
    const QString expected = accepted ? password : QString("Vorher123");
    QCOMPARE(wifi.wifiPassword(), expected);
    QCOMPARE(wifi.wifiManager()->password(), expected);
    QCOMPARE(stored("WLAN", "Password"), expected);
}

void TestDeviceSettingsAdapters::wifiSwitch()
{
    WiFiConnectivitySettings wifi;
    QSignalSpy changed(&wifi, &WiFiConnectivitySettings::wifiEnableChanged);
    wifi.setWifiSSID("QOVII");
    // No pass phrase: stays off, also with an open network.
    wifi.setWifiEnable(true);
    QVERIFY(!wifi.wifiEnable());
    QVERIFY(!wifi.wifiManager()->wifiRequested());
    QCOMPARE(stored("WLAN", "Available"), QString("0"));
    // The refused call still emits the signal once, which lets a switch on the screen return to
    // off.
    QCOMPARE(changed.size(), 1);

    // Six characters are enough here because the security type is still the open one from the
    // factory settings.
    wifi.setWifiPassword("geheim");
    wifi.setWifiEnable(true);
    QVERIFY(wifi.wifiEnable());
    QVERIFY(wifi.wifiManager()->wifiRequested());
    QCOMPARE(stored("WLAN", "Available"), QString("1"));

    // WPA needs a longer pass phrase than the open network took.
    wifi.setSecurityType(2);
    wifi.setWifiEnable(true);
    // The same six characters are below WPA's minimum of 8, so asking for WiFi again ends with it
    // off, in the manager and in the store, although it was on before.
    QVERIFY(!wifi.wifiEnable());
    QVERIFY(!wifi.wifiManager()->wifiRequested());
    QCOMPARE(stored("WLAN", "Available"), QString("0"));
    wifi.setWifiPassword("geheim-genug");
    wifi.setWifiEnable(true);
    QVERIFY(wifi.wifiEnable());
    wifi.setWifiEnable(false);
    QVERIFY(!wifi.wifiManager()->wifiRequested());
    QCOMPARE(stored("WLAN", "Available"), QString("0"));
}

void TestDeviceSettingsAdapters::wifiRestoredOffAfterRestart()
{
    {
        WiFiConnectivitySettings wifi;
        wifi.setWifiSSID("QOVII");
        wifi.setSecurityType(2);
        wifi.setWifiPassword("geheim-genug");
        wifi.setWifiEnable(true);
        QCOMPARE(stored("WLAN", "Available"), QString("1"));
    }
    settingsfixture::freshStore()->init();
    WiFiConnectivitySettings wifi;
    // The store held "1" before the restart, yet WiFi starts off and the manager gets no request.
    // Name, pass phrase, type and channel do come back, so only switching on has to be repeated.
    QVERIFY(!wifi.wifiEnable());
    QCOMPARE(wifi.wifiSSID(), QString("QOVII"));
    QCOMPARE(wifi.wifiPassword(), QString("geheim-genug"));
    QCOMPARE(wifi.securityType(), 2);
    QCOMPARE(wifi.securityTypeString(), QString("WPA/WPA2 PSK"));
    QCOMPARE(wifi.wifiChannel(), QString("6"));
    QCOMPARE(wifi.wifiManager()->Channel(), QString("6"));
    QCOMPARE(wifi.wifiManager()->ssid(), QString("QOVII"));
    QVERIFY(!wifi.wifiManager()->wifiRequested());
}

void TestDeviceSettingsAdapters::wifiSecurityHandedOver()
{
    WiFiConnectivitySettings wifi;
    QCOMPARE(wifi.securityTypeString(), QString("Offen"));
    wifi.setSecurityType(1);
    // Types 0 and 1 share the text "Offen", so the text cannot tell them apart. The manager and
    // the store must still receive the 1.
    QCOMPARE(wifi.securityTypeString(), QString("Offen"));
    QCOMPARE(wifi.wifiManager()->securityFormat(), 1);
    QCOMPARE(stored("WLAN", "SecurityFormat"), QString("1"));
    wifi.setChannelSelected(4);
    wifi.setWifiStickConnected(true);
    QCOMPARE(wifi.channelSelected(), 4);
    QVERIFY(wifi.wifiStickConnected());
}

void TestDeviceSettingsAdapters::wifiChannelShownIsTheAccessPoints_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("shown"); // channelSelected: the channel - 1
    QTest::newRow("factory 6") << "6" << 5;
    QTest::newRow("9") << "9" << 8;
    QTest::newRow("13, beyond the page's rows") << "13" << 12;
    // Shown values are the channel in use minus 1. A stored 36 is replaced by 6 and shown as 5,
    // while 13 is kept and shown as 12 although the page has no such row.
    QTest::newRow("36, not in band g: runs on 6") << "36" << 5;
    QTest::newRow("no number: runs on 6") << "x" << 5;
}

// What the screens show is the channel in hostapd's file, from the start on; a row chosen on
// the channel page goes to the file and to the settings, and holds after a restart.
void TestDeviceSettingsAdapters::wifiChannelShownIsTheAccessPoints()
{
    QFETCH(QString, stored);
    QFETCH(int, shown);
    PersistentSettings::getInstance()->setValue("WLAN", "Channel", stored);
    PersistentSettings::getInstance()->load();
    const QString conf = m_root->path("/etc/hostapd.conf");
    auto confChannel = [&conf] {
        QFile f(conf);
        const QStringList lines = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n') : QStringList();
        // Joining all matches also checks that there is exactly one: two channel lines would give
        // "channel=4 channel=4" and fail. An unreadable file gives an empty text and fails too.
        return lines.filter(QRegularExpression("^channel=")).join(' ');
    };
    {
        WiFiConnectivitySettings wifi;
        QCOMPARE(wifi.channelSelected(), shown);
        wifi.setWifiSSID("QOVII");
        QCOMPARE(confChannel(), "channel=" + QString::number(shown + 1));

        QSignalSpy selected(&wifi, &WiFiConnectivitySettings::channelSelectedChanged);
        wifi.setChannelSelected(3); // the row "Kanal 4"
        QCOMPARE(wifi.channelSelected(), 3);
        // No row of the table starts at 3, so the choice is a real change each time. The refused
        // row 10 below leaves index 3 and channel 4 in place.
        QCOMPARE(selected.count(), 1);
        QCOMPARE(wifi.wifiChannel(), QString("4"));
        QCOMPARE(confChannel(), QString("channel=4"));
        QCOMPARE(::stored("WLAN", "Channel"), QString("4"));
        // No row stands for it: the channel stays.
        wifi.setChannelSelected(10);
        QCOMPARE(wifi.channelSelected(), 3);
        QCOMPARE(confChannel(), QString("channel=4"));
    }
    settingsfixture::freshStore()->init();
    WiFiConnectivitySettings wifi;
    QCOMPARE(wifi.channelSelected(), 3);
    QCOMPARE(wifi.wifiManager()->Channel(), QString("4"));
}

void TestDeviceSettingsAdapters::maintenanceWritesRunOnTheGuiThread()
{
    WiFiConnectivitySettings wifi;
    KeyboardSettings keyboard;
    UnitsSettings units;
    TimeDateSettings clock;
    QThread *gui = QThread::currentThread();
    QList<QThread *> seen;
    auto note = [&] { seen << QThread::currentThread(); };
    // The direct connections are essential: the lambda then runs in whichever thread emits. With
    // the default connection type Qt would queue a signal from another thread to this object's
    // thread, and the check would pass wherever the write ran.
    connect(&wifi, &WiFiConnectivitySettings::wifiSSIDChanged, this, note, Qt::DirectConnection);
    connect(&wifi, &WiFiConnectivitySettings::wifiPasswordChanged, this, note, Qt::DirectConnection);
    connect(&keyboard, &KeyboardSettings::keyboardFormatChanged, this, note, Qt::DirectConnection);
    connect(&units, &UnitsSettings::globalUnitUpdated, this, note, Qt::DirectConnection);
    connect(&clock, &TimeDateSettings::dateFormatChanged, this, note, Qt::DirectConnection);

    bool clockSet = false;
    // The lambda uses local variables by reference and the checks follow at once, so the helper
    // may return only when all six calls are done.
    qovii::test::runOnAnotherThread([&] {
        wifi.setWifiSSID("QOVII");
        wifi.setWifiPassword("geheim-genug");
        keyboard.setKeyboardFormat(2);
        units.setPressure(3);
        clock.setDateFormat(1);
        clockSet = clock.applyDateTimeText("2026-12-24 07:30");
    });
    // One signal from each of the five setters. Setting the clock is judged by its return value
    // instead and must not emit dateFormatChanged, which would make six.
    QCOMPARE(seen.size(), 5);
    for (QThread *t : seen)
        QCOMPARE(t, gui);
    QCOMPARE(wifi.wifiSSID(), QString("QOVII"));
    QCOMPARE(keyboard.keyboardFormatQString(), QString("AZERTY"));
    QCOMPARE(units.pressureString(), QString("psi"));
    QVERIFY(clockSet);
    units.setPressure(0);
}

// Supplies main() with an application object, so the tests run on the main thread, the one
// recorded as gui above. The moc include below is needed because the Q_OBJECT class is defined in
// a source file.
QTEST_MAIN(TestDeviceSettingsAdapters)
#include "tst_devicesettingsadapters.moc"
