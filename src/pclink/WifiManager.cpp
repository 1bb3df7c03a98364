/*
 * Runs a Wi-Fi access point: the setters keep the network's values, write them to hostapd's
 * configuration and restart a running service so that it reads them. ConnMan's D-Bus signals
 * report the stick coming and going, which becomes pop-up messages and calls on the settings
 * object that is the parent. That object, when there is one, is asked to switch Wi-Fi off;
 * otherwise switchAccessPoint is reached directly. The ARP table tells whether a client is still
 * there.
 */
#include "pclink/WifiManager.h"

#include "Util/Common/FileUtils.h"
#include "app/WiFiConnectivitySettings.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QTimer>

#include <cstdio>

// The order of the calls fixes the D-Bus signature (oa{sv}): the path first, then the map with
// each value wrapped as a variant. The reading operator below must follow the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const ConnmanMap &map)
{
    argument.beginStructure();
    argument << map.objectPath;
    argument.beginMap(QVariant::String, qMetaTypeId<QDBusVariant>());
    for (auto it = map.propertyMap.constBegin(); it != map.propertyMap.constEnd(); ++it) {
        argument.beginMapEntry();
        argument << it.key() << QDBusVariant(it.value());
        argument.endMapEntry();
    }
    argument.endMap();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ConnmanMap &map)
{
    argument.beginStructure();
    argument >> map.objectPath;
    argument.beginMap();
    // The target may be reused, and insertMulti would add to its old entries rather than replace
    // them.
    map.propertyMap.clear();
    while (!argument.atEnd()) {
        QString key;
        QDBusVariant value;
        argument.beginMapEntry();
        argument >> key >> value;
        argument.endMapEntry();
        map.propertyMap.insertMulti(key, value.variant());
    }
    argument.endMap();
    argument.endStructure();
    return argument;
}

namespace managers {

namespace {

const QString kSystemctl = QStringLiteral("/bin/systemctl");
const QString kHostapd = QStringLiteral("hostapd.service");

void registerConnmanTypes()
{
    // The static's initialiser runs once per process, however many managers are created.
    static const bool registered = [] {
        qRegisterMetaType<ConnmanMap>("::ConnmanMap");
        qRegisterMetaType<ConnmanMapList>("::ConnmanMapList");
        qDBusRegisterMetaType<ConnmanMap>();
        qDBusRegisterMetaType<ConnmanMapList>();
        return true;
    }();
    Q_UNUSED(registered)
}

void run(const QString &program, const QStringList &arguments)
{
    platform::SystemCommandRunner::instance().startDetached(program, arguments);
}

// The bus ConnMan speaks on. The simulated platform takes only a bus it was given explicitly, so
// a desktop's own system bus (and its real network manager) is never involved.
QDBusConnection connmanBus(bool *available)
{
    const bool simulated = platform::SystemCommandRunner::instance().isSimulated();
    // A bus address in the environment counts as the explicit choice. When available comes back
    // false, the caller must not use the returned connection.
    if (simulated && qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS")) {
        *available = false;
        return QDBusConnection(QString());
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    *available = bus.isConnected();
    return bus;
}

void sayOnceWithoutWifi()
{
    static bool said = false;
    if (said)
        return;
    said = true;
    std::fputs("Wi-Fi: no system D-Bus (DBUS_SYSTEM_BUS_ADDRESS); the Wi-Fi stick is not followed\n",
               stderr);
}

} // namespace

WifiManager::WifiManager(QObject *parent)
    : QObject(parent)
{
    registerConnmanTypes();
    subscribeToConnman();
}

WifiManager::~WifiManager() = default;

// The three subscriptions are made in turn and the first failure ends the attempt, so m_listening
// becomes true only when all are in place. The SLOT texts must match the slots' parameter types,
// because Qt resolves them at run time.
void WifiManager::subscribeToConnman()
{
    bool available = false;
    QDBusConnection bus = connmanBus(&available);
    if (!available) {
        sayOnceWithoutWifi();
        return;
    }
    const QString service = QStringLiteral("net.connman");
    if (!bus.connect(service, QString::fromLatin1(kWifiTechnologyPath),
                     QStringLiteral("net.connman.Technology"), QStringLiteral("PropertyChanged"),
                     this, SLOT(technologyPropertyChanged(QString, QDBusVariant)))) {
        emit signalPopUpMessage(QStringLiteral("Could not register Technology.PropertyChanged event handler"),
                                Warning, false);
        return;
    }
    if (!bus.connect(service, QStringLiteral("/"), QStringLiteral("net.connman.Manager"),
                     QStringLiteral("TechnologyAdded"), this,
                     SLOT(technologyAddedEvent(QDBusObjectPath, QVariantMap)))) {
        emit signalPopUpMessage(QStringLiteral("Could not register TechnologyAdded event handler"),
                                Warning, false);
        return;
    }
    if (!bus.connect(service, QStringLiteral("/"), QStringLiteral("net.connman.Manager"),
                     QStringLiteral("TechnologyRemoved"), this,
                     SLOT(technologyRemovedEvent(QDBusObjectPath)))) {
        emit signalPopUpMessage(QStringLiteral("Could not register TechnologyRemoved event handler"),
                                Warning, false);
        return;
    }
    m_listening = true;
}

QString WifiManager::configurationPath()
{
    return platform::devicePath(QStringLiteral("/etc/hostapd.conf"));
}

// The text is trimmed first: " 11 " gives 11, while "0", "14", "auto" and an empty text give 6.
int WifiManager::usedChannel(const QString &channel)
{
    bool numeric = false;
    const int number = channel.trimmed().toInt(&numeric);
    return numeric && number >= 1 && number <= 13 ? number : 6;
}

// Puts the values in as they stand, without escaping. rewriteConfiguration checks the name and
// pass phrase before it writes this text, and another caller that writes it would have to do the
// same.
QByteArray WifiManager::configurationText() const
{
    QByteArray text;
    text += "interface=wlan0\n";
    text += "ssid=" + m_ssid.toUtf8() + '\n';
    text += "wpa_passphrase=" + m_password.toUtf8() + '\n';
    text += "hw_mode=g\n";
    // The checked number goes in, not the stored text, so a free-form channel cannot add lines to
    // the file.
    text += "channel=" + QByteArray::number(usedChannel(m_channel)) + '\n';
    text += "country_code=DE\n";
    text += "driver=nl80211\n";
    text += "macaddr_acl=0\n";
    text += "auth_algs=1\n";
    text += "wpa=" + QByteArray::number(m_securityFormat) + '\n';
    text += "wpa_pairwise=CCMP\n";
    text += "rsn_pairwise=CCMP\n";
    // hostapd admits one station at a time; checkWifiConnections relies on this when it judges by
    // a single ARP line.
    text += "max_num_sta=1\n";
    if (m_securityFormat == WiFiConnectivitySettings::kSecurityWpa)
        text += "wpa_key_mgmt=WPA-PSK\n";
    text += "ieee80211n=1\n";
    text += "wmm_enabled=1\n";
    return text;
}

// Returns without a result, so the setters cannot tell whether the file changed. With no name yet,
// or with values that do not fit together, they go on and a running hostapd restarts on the
// previous file.
void WifiManager::rewriteConfiguration()
{
    if (m_ssid.isEmpty())
        return;
    // A name or pass phrase hostapd would misread (a line feed starts a new setting) never
    // reaches the file; the last good configuration stays.
    if (!WiFiConnectivitySettings::isValidSsid(m_ssid)
        || !WiFiConnectivitySettings::isValidPassword(m_password, m_securityFormat))
        return;
    const QString path = configurationPath();
    util::FileUtils::makeFolderDurably(util::FileUtils::parentPath(QFile::encodeName(path).toStdString()));
    const QByteArray text = configurationText();
    // Owner-only: the file holds the pass phrase.
    util::FileUtils::writeFile(path.toStdString(), reinterpret_cast<const uint8_t *>(text.constData()),
                               size_t(text.size()), 0600);
    // hostapd cannot bring up a radio that is soft-blocked, so the block is lifted before the
    // callers restart the service.
    run(QStringLiteral("rfkill"), {QStringLiteral("unblock"), QStringLiteral("all")});
}

void WifiManager::restartIfRunning()
{
    if (m_running)
        run(kSystemctl, {QStringLiteral("restart"), kHostapd});
}

// A refused name changes nothing and emits no signal. An empty one is stored and signalled, but
// the file keeps the previous network.
void WifiManager::setSsid(QString ssid)
{
    // Empty means "no network yet"; anything else must be a name hostapd can take.
    if (!ssid.isEmpty() && !WiFiConnectivitySettings::isValidSsid(ssid))
        return;
    m_ssid = ssid;
    rewriteConfiguration();
    restartIfRunning();
    emit ssidChanged();
}

void WifiManager::setPassword(QString password)
{
    // Checked with format 0 because the security format may be set later. rewriteConfiguration
    // checks again with the real format, so a pass phrase too short for WPA can be stored here and
    // still not reach the file.
    if (!WiFiConnectivitySettings::isValidPassword(password, 0))
        return; // control characters: never a pass phrase
    m_password = password;
    rewriteConfiguration();
    restartIfRunning();
    emit passwordChanged();
}

void WifiManager::setChannel(QString newChannel)
{
    // Keeps the text as given: "20" is read back as "20", though the file gets channel 6.
    m_channel = newChannel;
    rewriteConfiguration();
    restartIfRunning();
    emit ChannelChanged();
}

// Also rewrites the file, so a pass phrase stored earlier gets in once it fits the new format.
void WifiManager::setSecurityFormat(int format)
{
    m_securityFormat = format;
    rewriteConfiguration();
    restartIfRunning();
}

// m_on holds what was asked for, m_running what was last commanded. The latter is not read back
// from systemd, so a hostapd that fails by itself still counts as running here.
void WifiManager::switchAccessPoint(bool on)
{
    m_on = on;
    if (on) {
        if (m_running) {
            // Switching on again restarts the service to pick up the current file; wlan0 keeps the
            // address it was given at the first start.
            run(kSystemctl, {QStringLiteral("restart"), kHostapd});
            return;
        }
        run(kSystemctl, {QStringLiteral("start"), kHostapd});
        run(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("add"),
                                   QStringLiteral("10.0.0.1/24"), QStringLiteral("dev"),
                                   QStringLiteral("wlan0")});
        m_running = true;
        return;
    }
    if (!m_running)
        return;
    run(kSystemctl, {QStringLiteral("stop"), kHostapd});
    run(kSystemctl, {QStringLiteral("stop"), QStringLiteral("dnsmasq.service")});
    m_running = false;
}

void WifiManager::setReadConsoleOutput(QByteArray output)
{
    m_readConsoleOutput = output;
    emit readConsoleOutputChanged();
}

// With an adapter as parent the request goes through it, so that its own setting follows. Without
// one, switching on does nothing.
void WifiManager::settingsAdapterEnable(bool enable)
{
    if (auto *adapter = qobject_cast<WiFiConnectivitySettings *>(parent()))
        adapter->setWifiEnable(enable);
    else if (!enable)
        disableWifi(); // no adapter (tests): switch off directly
}

void WifiManager::settingsAdapterStick(bool connected)
{
    if (auto *adapter = qobject_cast<WiFiConnectivitySettings *>(parent()))
        adapter->setWifiStickConnected(connected);
}

// Signals on each call, even when the status is unchanged.
void WifiManager::setIsWifiDeviceConnected(bool status)
{
    m_deviceConnected = status;
    settingsAdapterStick(status);
    emit isWifiDeviceConnectedChanged();
}

void WifiManager::technologyPropertyChanged(QString name, QDBusVariant value)
{
    // ConnMan sends this signal for other properties of the technology as well.
    if (name != QLatin1String("Connected"))
        return;
    if (value.variant().toBool())
        emit signalPopUpMessage(QObject::tr("WLAN verbunden"), Error, false, ModuleWlan, 3);
    else
        emit signalPopUpMessage(QObject::tr("WLAN ausgeschaltet"), Error, false, ModuleWlan, 4);
}

void WifiManager::technologyAddedEvent(QDBusObjectPath path, QVariantMap properties)
{
    Q_UNUSED(properties)
    if (path.path() != QLatin1String(kWifiTechnologyPath))
        return;
    emit signalPopUpMessage(QObject::tr("WLAN-Stick eingesteckt"), Information, false, ModuleWlan, 1);
    setIsWifiDeviceConnected(true);
}

void WifiManager::technologyRemovedEvent(QDBusObjectPath path)
{
    if (path.path() != QLatin1String(kWifiTechnologyPath))
        return;
    emit signalPopUpMessage(QObject::tr("WLAN-Stick entfernt"), Error, false, ModuleWlan, 2);
    // Wi-Fi is switched off before the stick is reported gone, so the adapter hears of the two in
    // that order.
    settingsAdapterEnable(false);
    setIsWifiDeviceConnected(false);
}

// Looks for a client in the ARP table and switches Wi-Fi off when there is none. The first line
// naming wlan0 decides; output without such a line counts as no client.
void WifiManager::checkWifiConnections()
{
    const platform::CommandResult result = platform::SystemCommandRunner::instance().run(
        QStringLiteral("arp"), {QStringLiteral("-a")}, 30000);
    const QList<QByteArray> lines = result.standardOutput.split('\n');
    for (const QByteArray &line : lines) {
        if (!line.contains("wlan0"))
            continue;
        // A complete hardware address (five colons) means a client is there.
        if (line.count(':') == 5) {
            if (m_inactivityTimer)
                m_inactivityTimer->start(int(m_timeoutMs));
        } else {
            settingsAdapterEnable(false);
        }
        return;
    }
    settingsAdapterEnable(false);
}

} // namespace managers
