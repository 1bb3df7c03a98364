// The Wi-Fi access point's manager: the hostapd configuration it writes, the programs it starts,
// the ConnMan events it reacts to and the values it refuses.
#include "../device/SettingsFixture.h"
#include "CrashStates.h"
#include "TestDeviceRoot.h"
#include "Util/Common/FileUtils.h"
#include "app/WiFiConnectivitySettings.h"
#include "pclink/WifiManager.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using managers::WifiManager;
using platform::SystemCommandRunner;

namespace {

// A file that can't be opened gives an empty array, just as an empty file does, so a test
// comparing two reads must first prove that the file has content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString stored(const char *group, const char *key)
{
    return managers::PersistentSettings::getInstance()->readValueFromFile(group, key);
}

} // namespace

// Each test builds its own manager, or an adapter that brings one, and drives it by direct calls.
// Results are read from three places: the configuration file under the device root, the recorded
// command list and the emitted signals.
class TestWifiManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every data row as well as before every plain test, so no row sees
    // the configuration or commands of the one before it. If the check of the root fails, the test
    // body is not run.
    void init()
    {
        m_root = settingsfixture::rootWithFactorySettings();
        QVERIFY(m_root);
        SystemCommandRunner::instance().setBackendOverride(1);
        SystemCommandRunner::instance().clearScriptedResults();
        QFile::remove(platform::devicePath(QStringLiteral("/run/commands.log")));
    }
    // This also runs after a failed test, so the runner's override and scripted answers, which
    // live in a process-wide singleton, can't leak into the next row. The root is released last,
    // after the settings store has been renewed.
    void cleanup()
    {
        SystemCommandRunner::instance().clearScriptedResults();
        SystemCommandRunner::instance().setBackendOverride(0);
        settingsfixture::freshStore();
        m_root.reset();
    }

    void configurationFile_data();
    void configurationFile();
    void refusedValuesKeepTheFile_data();
    void refusedValuesKeepTheFile();
    void changeCutAtEveryCall_data();
    void changeCutAtEveryCall();
    void switchingStartsAndStopsTheServices();
    void reconfiguringWhileRunning();
    void stickPluggedAndPulled();
    void connectedProperty();
    void clientCheck_data();
    void clientCheck();
    void noBusMeansNoWifi();

private:
    QStringList commands() { return SystemCommandRunner::instance().recordedCommands(); }
    // Removing the log is what empties the list returned by commands(). Tests call it between
    // steps so that an exact comparison covers the last step alone.
    void clearCommands() { QFile::remove(platform::devicePath(QStringLiteral("/run/commands.log"))); }

    std::unique_ptr<TestDeviceRoot> m_root;
};

void TestWifiManager::configurationFile_data()
{
    // The rows vary what depends on input: the security number goes into the wpa line, and only 2
    // brings the key management line. An empty channel and channel 36 both end as channel=6, while
    // 11 is kept.
    QTest::addColumn<int>("security");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("channelLine");
    QTest::addColumn<bool>("keyManagement");
    QTest::newRow("open") << 0 << "6" << "channel=6" << false;
    QTest::newRow("wpa1 without key management") << 1 << "" << "channel=6" << false;
    QTest::newRow("wpa2 on channel 11") << 2 << "11" << "channel=11" << true;
    QTest::newRow("channel outside band g") << 2 << "36" << "channel=6" << true;
}

void TestWifiManager::configurationFile()
{
    QFETCH(int, security);
    QFETCH(QString, channel);
    QFETCH(QString, channelLine);
    QFETCH(bool, keyManagement);

    // The name is set last because nothing is written without one. By then the security, channel
    // and pass phrase are in place for the file that is compared.
    WifiManager wifi;
    wifi.setSecurityFormat(security);
    wifi.setChannel(channel);
    wifi.setPassword("secret123");
    wifi.setSsid(QString::fromUtf8("Labor-Mü"));

    // The comparison is exact, so the order of lines matters as much as their content. These 13
    // lines are common to all rows; with the two closing lines an open network has 15, and WPA2
    // has 16.
    QStringList expected{"interface=wlan0", QString::fromUtf8("ssid=Labor-Mü"),
                         "wpa_passphrase=secret123", "hw_mode=g", channelLine, "country_code=DE",
                         "driver=nl80211", "macaddr_acl=0", "auth_algs=1",
                         "wpa=" + QString::number(security), "wpa_pairwise=CCMP",
                         "rsn_pairwise=CCMP", "max_num_sta=1"};
    // The key management line belongs between max_num_sta and ieee80211n, which is why the list is
    // completed in two steps.
    if (keyManagement)
        expected << "wpa_key_mgmt=WPA-PSK";
    expected << "ieee80211n=1" << "wmm_enabled=1";

    const QString path = platform::devicePath(QStringLiteral("/etc/hostapd.conf"));
    // The join puts line feeds only between entries, so the final one is added by hand. In the
    // permission check that follows, the user bits are masked out because Qt reports the current
    // user's rights beside the owner's.
    QCOMPARE(QString::fromUtf8(fileBytes(path)), expected.join('\n') + '\n');
    // It holds the pass phrase: owner only, whatever the umask.
    QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFileDevice::Permissions(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(commands().contains("rfkill unblock all"));
}

void TestWifiManager::refusedValuesKeepTheFile_data()
{
    // The rows sit just outside the limits. A name is measured in UTF-8 bytes: 17 characters of
    // two bytes make 34, refused like 33 plain ones. Pass phrases of 7 and 64 characters are
    // refused for length, the one with an umlaut despite its fitting 11 characters. A line feed
    // would let a value add a line of its own to the file.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("value");
    QTest::newRow("ssid with a line feed") << "ssid" << "Lab\nwpa=0";
    QTest::newRow("ssid of 33 bytes") << "ssid" << QString(33, 'x');
    QTest::newRow("ssid of 17 two-byte characters") << "ssid" << QString(17, QChar(0xfc));
    QTest::newRow("pass phrase with a line feed") << "password" << "secret123\nssid=x";
    QTest::newRow("wpa pass phrase of 7") << "password" << "secret1";
    QTest::newRow("wpa pass phrase of 64") << "password" << QString(64, 'p');
    QTest::newRow("wpa pass phrase not ascii") << "password" << QString::fromUtf8("geheimnis-ä");
}

void TestWifiManager::refusedValuesKeepTheFile()
{
    QFETCH(QString, what);
    QFETCH(QString, value);

    WifiManager wifi;
    wifi.setSecurityFormat(2);
    wifi.setPassword("secret123");
    wifi.setSsid("Lab");
    const QString path = platform::devicePath(QStringLiteral("/etc/hostapd.conf"));
    const QByteArray before = fileBytes(path);
    // Without this check a file that was never written would read as empty both times, and the
    // comparison at the end would pass without proving anything.
    QVERIFY(before.contains("ssid=Lab\n"));

    if (what == "ssid")
        wifi.setSsid(value);
    else
        wifi.setPassword(value);
    QCOMPARE(fileBytes(path), before);
}

void TestWifiManager::changeCutAtEveryCall_data()
{
    QTest::addColumn<bool>("fresh"); // no configuration and no folder for it yet
    QTest::newRow("over the last configuration") << false;
    QTest::newRow("its folder made") << true;
}

// A change of the access point's name, cut by a power cut at every file call: after the start's
// removal of temporaries the configuration is the last one (or none) or the new one whole, and
// the new one once the change returned.
void TestWifiManager::changeCutAtEveryCall()
{
    // In the fresh case no name is set before the recording, so the recorded call has to create
    // both folder and file. Otherwise a configuration named Lab is there to be replaced.
    QFETCH(bool, fresh);
    const QString path = WifiManager::configurationPath();
    const QString folder = QFileInfo(path).absolutePath();
    const QString name = QFileInfo(path).fileName();
    if (fresh)
        QVERIFY(QDir(folder).removeRecursively());
    WifiManager wifi;
    wifi.setSecurityFormat(2);
    wifi.setPassword("secret123");
    if (!fresh)
        wifi.setSsid("Lab");
    const QMap<QString, QByteArray> before = CrashStates::filesIn(folder);
    // This confirms the starting point: the configuration exists exactly when the row is not the
    // fresh one.
    QCOMPARE(before.contains(name), !fresh);
    // Held open, the old file keeps its inode number: the record knows files by it.
    QFile old(path);
    QVERIFY(fresh || old.open(QIODevice::ReadOnly));

    // Only the change of name is recorded. The call to answered() marks the point where the setter
    // has returned, and the judge later receives the number of such marks that lie before the cut.
    CrashStates cuts({m_root->root().toStdString(), folder.toStdString()});
    cuts.record([&] {
        wifi.setSsid("Labor");
        cuts.answered();
    });
    const QMap<QString, QByteArray> after = CrashStates::filesIn(folder);
    QVERIFY(after.value(name).contains("ssid=Labor\n"));
    // The judge looks at the folder as a cut left it and returns an empty string for an acceptable
    // state, or a description of what it found.
    const QStringList failures = cuts.judge([&](int answers) {
        // Temporaries are cleared first, as at a start, with a predicate that matches the
        // configuration's own file name in its on-disk encoding.
        util::FileUtils::removeStaleTemporaries(folder.toStdString(), [&name](const std::string &file) {
            return file == QFile::encodeName(name).toStdString();
        });
        const auto there = CrashStates::filesIn(folder);
        // Whole maps of names and contents are compared, so a leftover temporary fails as surely
        // as a half-written file. The old state counts only while answers is 0; for example, Lab
        // found after the setter returned for Labor is a failure.
        if (there == after || (answers == 0 && there == before))
            return QString();
        if (there.isEmpty())
            return QStringLiteral("nothing");
        return QStringLiteral("%1, the configuration of %2 bytes")
            .arg(QStringList(there.keys()).join(' '))
            .arg(there.value(name).size());
    });
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

void TestWifiManager::switchingStartsAndStopsTheServices()
{
    WifiManager wifi;
    wifi.disableWifi();
    QVERIFY(commands().isEmpty()); // off while not running: nothing

    // The second call finds the service running and restarts it, without adding the address again.
    // No rfkill command appears because no name is set and so no configuration is written.
    wifi.enableWifi();
    wifi.enableWifi();
    QCOMPARE(commands(), QStringList({"/bin/systemctl start hostapd.service",
                                      "ip addr add 10.0.0.1/24 dev wlan0",
                                      "/bin/systemctl restart hostapd.service"}));
    QVERIFY(wifi.accessPointRunning());
    QVERIFY(wifi.wifiRequested());

    clearCommands();
    wifi.disableWifi();
    QCOMPARE(commands(), QStringList({"/bin/systemctl stop hostapd.service",
                                      "/bin/systemctl stop dnsmasq.service"}));
    QVERIFY(!wifi.accessPointRunning());
    QVERIFY(!wifi.wifiRequested());
}

void TestWifiManager::reconfiguringWhileRunning()
{
    WifiManager wifi;
    wifi.setPassword("secret123");
    wifi.enableWifi();
    clearCommands();

    // Without a name nothing is written, yet the running service is still restarted.
    QSignalSpy ssid(&wifi, &WifiManager::ssidChanged);
    // The signal and the restart are expected even for an empty name; only the file and the rfkill
    // command that goes with writing it are left out.
    wifi.setSsid(QString());
    QCOMPARE(ssid.size(), 1);
    QVERIFY(!QFile::exists(platform::devicePath(QStringLiteral("/etc/hostapd.conf"))));
    QCOMPARE(commands(), QStringList({"/bin/systemctl restart hostapd.service"}));

    clearCommands();
    wifi.setSsid("Lab");
    QSignalSpy channel(&wifi, &WifiManager::ChannelChanged);
    wifi.setChannel("11");
    QCOMPARE(channel.size(), 1);
    QVERIFY(fileBytes(platform::devicePath(QStringLiteral("/etc/hostapd.conf"))).contains("channel=11\n"));
    // Each of the two setters writes the file and restarts the service by itself, so two changes
    // give two pairs of commands.
    QCOMPARE(commands(), QStringList({"rfkill unblock all", "/bin/systemctl restart hostapd.service",
                                      "rfkill unblock all", "/bin/systemctl restart hostapd.service"}));
}

void TestWifiManager::stickPluggedAndPulled()
{
    WiFiConnectivitySettings adapter;
    WifiManager *wifi = adapter.wifiManager();
    QSignalSpy popups(wifi, &WifiManager::signalPopUpMessage);
    QSignalSpy stick(wifi, &WifiManager::isWifiDeviceConnectedChanged);

    // The handlers are called directly, without a bus. The technology is told by its object path,
    // so the ethernet path must cause neither a message nor a change of the stick's state.
    wifi->technologyAddedEvent(QDBusObjectPath("/net/connman/technology/ethernet"), {});
    QVERIFY(popups.isEmpty());
    QVERIFY(stick.isEmpty());

    wifi->technologyAddedEvent(QDBusObjectPath("/net/connman/technology/wifi"), {});
    QCOMPARE(popups.size(), 1);
    // The checked message arguments are the text at 0, the kind at 1, the module at 3 and a
    // message number at 4. Plugging in carries number 1 and pulling out number 2.
    QCOMPARE(popups[0][0].toString(), QString::fromUtf8("WLAN-Stick eingesteckt"));
    QCOMPARE(popups[0][1].toInt(), int(managers::Information));
    QCOMPARE(popups[0][3].toInt(), int(managers::ModuleWlan));
    QCOMPARE(popups[0][4].toInt(), 1);
    QVERIFY(wifi->isWifiDeviceConnected());
    QVERIFY(adapter.wifiStickConnected());

    // The access point is switched on through the adapter so that the removal has something to
    // undo: the running services, the adapter's enabled state and the stored Available value.
    adapter.setWifiSSID("Lab");
    adapter.setSecurityType(2);
    adapter.setWifiPassword("secret123");
    adapter.setWifiEnable(true);
    QVERIFY(wifi->accessPointRunning());
    QCOMPARE(stored("WLAN", "Available"), QString("1"));
    clearCommands();

    wifi->technologyRemovedEvent(QDBusObjectPath("/net/connman/technology/ethernet"));
    QCOMPARE(popups.size(), 1);
    wifi->technologyRemovedEvent(QDBusObjectPath("/net/connman/technology/wifi"));
    QCOMPARE(popups.size(), 2);
    QCOMPARE(popups[1][0].toString(), QString::fromUtf8("WLAN-Stick entfernt"));
    QCOMPARE(popups[1][1].toInt(), int(managers::Error));
    QCOMPARE(popups[1][4].toInt(), 2);
    QCOMPARE(commands(), QStringList({"/bin/systemctl stop hostapd.service",
                                      "/bin/systemctl stop dnsmasq.service"}));
    QVERIFY(!wifi->isWifiDeviceConnected());
    QVERIFY(!adapter.wifiStickConnected());
    QVERIFY(!adapter.wifiEnable());
    QCOMPARE(stored("WLAN", "Available"), QString("0"));
    // One change came from plugging in and one from pulling out; the two ethernet events added
    // none.
    QCOMPARE(stick.size(), 2);
}

void TestWifiManager::connectedProperty()
{
    WifiManager wifi;
    QSignalSpy popups(&wifi, &WifiManager::signalPopUpMessage);
    // Neither another property nor the same name in lower case may raise a message, since the
    // property name is matched with regard to case.
    wifi.technologyPropertyChanged("Powered", QDBusVariant(true));
    wifi.technologyPropertyChanged("connected", QDBusVariant(true));
    QVERIFY(popups.isEmpty());
    wifi.technologyPropertyChanged("Connected", QDBusVariant(true));
    wifi.technologyPropertyChanged("Connected", QDBusVariant(false));
    QCOMPARE(popups.size(), 2);
    QCOMPARE(popups[0][0].toString(), QString("WLAN verbunden"));
    QCOMPARE(popups[0][1].toInt(), int(managers::Error));
    QCOMPARE(popups[0][4].toInt(), 3);
    QCOMPARE(popups[1][0].toString(), QString("WLAN ausgeschaltet"));
    QCOMPARE(popups[1][4].toInt(), 4);
    // The stick counts as connected through the technology being added, not through this property,
    // so the flag is still false here.
    QVERIFY(!wifi.isWifiDeviceConnected());
}

void TestWifiManager::clientCheck_data()
{
    QTest::addColumn<QString>("arp");
    QTest::addColumn<bool>("staysOn");
    QTest::newRow("client") << "? (10.0.0.23) at 3c:22:fb:01:02:03 [ether] on wlan0\n" << true;
    QTest::newRow("incomplete") << "? (10.0.0.23) at <incomplete> on wlan0\n" << false;
    QTest::newRow("other interface only") << "? (192.168.1.1) at 00:11:22:33:44:55 [ether] on eth0\n" << false;
    // The first line for wlan0 decides. Here it is incomplete, so the access point goes off
    // although a complete entry follows.
    QTest::newRow("first wlan0 line counts")
        << "? (10.0.0.9) at <incomplete> on wlan0\n? (10.0.0.23) at 3c:22:fb:01:02:03 [ether] on wlan0\n"
        << false;
}

void TestWifiManager::clientCheck()
{
    QFETCH(QString, arp);
    QFETCH(bool, staysOn);
    platform::CommandResult answer;
    answer.started = true;
    answer.exitCode = 0;
    answer.standardOutput = arp.toUtf8();
    // The answer is filed under the program name alone, while the log shows the call with its
    // argument as "arp -a". It has to be in place before the check runs.
    SystemCommandRunner::instance().setScriptedResult("arp", answer);

    WiFiConnectivitySettings adapter;
    adapter.setWifiSSID("Lab");
    adapter.setWifiPassword("secret123");
    adapter.setWifiEnable(true);
    QVERIFY(adapter.wifiEnable());
    adapter.wifiManager()->checkWifiConnections();
    // Without a client the check switches the access point off, and the adapter's state must
    // follow the manager's.
    QCOMPARE(adapter.wifiEnable(), staysOn);
    QCOMPARE(adapter.wifiManager()->accessPointRunning(), staysOn);
    QVERIFY(commands().contains("arp -a"));
}

void TestWifiManager::noBusMeansNoWifi()
{
    // The simulated platform never falls back to the machine's own system bus.
    const QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The variable must be gone before the manager is constructed, and it belongs to the whole
    // process, so the saved value is put back afterwards. An unset variable reads as empty and
    // then simply stays unset.
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    WifiManager wifi;
    QVERIFY(!wifi.listensToConnman());
    if (!saved.isEmpty())
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
}

// The guiless main creates a core application, so the tests need no display. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestWifiManager)
#include "tst_wifimanager.moc"
