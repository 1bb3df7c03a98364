/*
 * Checks access point settings, keeps them in the store and passes them to the Wi-Fi manager. Each
 * setter that does so first moves to the owner thread, then updates its member, store and manager
 * and emits its signal. The constructor replays the stored values through these setters but never
 * switches the access point on; setWifiEnable tests name and pass phrase together before doing
 * that.
 */
#include "app/WiFiConnectivitySettings.h"

#include "Util/Common/OwnerThread.h"
#include "device/PersistentSettings.h"

#include <algorithm>

using managers::PersistentSettings;

WiFiConnectivitySettings::WiFiConnectivitySettings(QObject *parent)
    : QObject(parent)
{
    m_wifiManager = managers::WifiManager::getInstance();
    // As a child, the manager is deleted together with this object.
    m_wifiManager->setParent(this);

    PersistentSettings *store = PersistentSettings::getInstance();
    const QString ssid = store->WLAN_SSID();
    if (!ssid.isEmpty())
        setWifiSSID(ssid);
    const QString password = store->WLAN_Password();
    // Loaded before the security type, which is still 0, so only the length limit and control
    // characters are tested here. The stricter WPA rule is applied when the access point is
    // switched on.
    if (!password.isEmpty())
        setWifiPassword(password);
    setWifiChannel(store->WLAN_Channel());
    setSecurityType(store->WLAN_SecurityFormat());
}

namespace {
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}
} // namespace

bool WiFiConnectivitySettings::isValidSsid(const QString &ssid)
{
    // The limit counts UTF-8 bytes, not characters: 16 letters "ü" make 32 bytes and pass, 17 make
    // 34 and fail.
    const int bytes = ssid.toUtf8().size();
    return bytes >= 1 && bytes <= 32 && !hasControlCharacter(ssid);
}

bool WiFiConnectivitySettings::isValidPassword(const QString &password, int securityType)
{
    if (hasControlCharacter(password) || password.toUtf8().size() > kMaxPasswordBytes)
        return false;
    // Without WPA even an empty pass phrase is valid here; setWifiEnable asks for a non-empty one
    // itself.
    if (securityType != kSecurityWpa)
        return true;
    // Only ASCII from space to tilde passes, so characters equal bytes and the limit of 63 above
    // holds for both.
    return password.size() >= 8
           && std::all_of(password.begin(), password.end(),
                          [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; });
}

void WiFiConnectivitySettings::setWifiSSID(QString ssid)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, ssid] { return setWifiSSID(ssid); });
    if (!isValidSsid(ssid)) {
        emit wifiSSIDChanged(); // the field shows the name that still holds
        return;
    }
    m_wifiSSID = ssid;
    PersistentSettings::getInstance()->setWLAN_SSID(ssid);
    m_wifiManager->setSsid(ssid);
    emit wifiSSIDChanged();
}

void WiFiConnectivitySettings::setWifiPassword(QString password)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, password] { return setWifiPassword(password); });
    if (!isValidPassword(password, m_securityType)) {
        emit wifiPasswordChanged();
        return;
    }
    m_wifiPassword = password;
    PersistentSettings::getInstance()->setWLAN_Password(password);
    m_wifiManager->setPassword(password);
    emit wifiPasswordChanged();
}

void WiFiConnectivitySettings::setWifiChannel(QString channel)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, channel] { return setWifiChannel(channel); });
    m_wifiChannel = channel;
    m_wifiManager->setChannel(channel);
    // Kept for the next start, where the access point takes it up again.
    PersistentSettings *store = PersistentSettings::getInstance();
    // While the constructor loads the channel the store already has this text, so nothing is
    // written back.
    if (store->WLAN_Channel() != channel)
        store->setWLAN_Channel(channel);
    emit wifiChannelChanged();
    // The screens show the channel the access point runs on, which a text it cannot take
    // leaves at the default.
    const int shown = managers::WifiManager::usedChannel(channel) - 1;
    // Rows count from 0: a used channel of 6 gives row 5. The initial -1 matches no channel from 1
    // upwards, so the first such call emits the signal.
    if (shown != m_channelSelected) {
        m_channelSelected = shown;
        emit channelSelectedChanged();
    }
}

void WiFiConnectivitySettings::setSecurityType(int type)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, type] { return setSecurityType(type); });
    m_securityType = type;
    PersistentSettings::getInstance()->setWLAN_SecurityFormat(type);
    // Needs m_securityType already set, since the text is chosen from it. The pass phrase is not
    // tested again for the new type until switching on.
    retranslate();
    m_wifiManager->setSecurityFormat(type);
    emit securityTypeChanged();
}

void WiFiConnectivitySettings::retranslate()
{
    // tr() translates at the moment of the call, so the text must be set again after a language
    // change. Every type but 2 shows the open text.
    setSecurityTypeString(m_securityType == kSecurityWpa ? tr("WPA/WPA2 PSK") : tr("Offen"));
}

void WiFiConnectivitySettings::setSecurityTypeString(QString text)
{
    m_securityTypeString = text;
    emit securityTypeStringChanged();
}

void WiFiConnectivitySettings::setWifiEnable(bool enable)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, enable] { return setWifiEnable(enable); });
    // A pass phrase is needed even for an open network.
    const bool usable = isValidSsid(m_wifiSSID) && !m_wifiPassword.isEmpty()
                        && isValidPassword(m_wifiPassword, m_securityType);
    // A refused request takes the same path as switching off: the manager is disabled, false is
    // stored, and the signal returns the screen's switch to off.
    m_wifiEnable = enable && usable;
    if (m_wifiEnable)
        m_wifiManager->enableWifi();
    else
        m_wifiManager->disableWifi();
    PersistentSettings::getInstance()->setWLAN_enabled(m_wifiEnable);
    emit wifiEnableChanged();
}

// Row 0 becomes "1" and row 9 becomes "10"; setWifiChannel then updates the selected row.
void WiFiConnectivitySettings::setChannelSelected(int channel)
{
    // The channel page's rows stand for channels 1 to 10; the choice is the access point's.
    if (channel >= 0 && channel <= 9)
        setWifiChannel(QString::number(channel + 1));
    else
        emit channelSelectedChanged(); // the page shows the channel that still holds
}

void WiFiConnectivitySettings::setWifiStickConnected(bool connected)
{
    m_wifiStickConnected = connected;
    emit wifiStickConnectedChanged();
}
