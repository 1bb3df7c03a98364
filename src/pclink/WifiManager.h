#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QTimer;

// One entry of ConnMan's object lists: an object path with its properties, D-Bus (oa{sv}).
struct ConnmanMap
{
    QDBusObjectPath objectPath;
    QVariantMap propertyMap;
};
using ConnmanMapList = QList<ConnmanMap>;

QDBusArgument &operator<<(QDBusArgument &argument, const ConnmanMap &map);
const QDBusArgument &operator>>(const QDBusArgument &argument, ConnmanMap &map);

Q_DECLARE_METATYPE(ConnmanMap)
Q_DECLARE_METATYPE(ConnmanMapList)

namespace managers {

// The Wi-Fi access point on a plug-in stick (wlan0, 10.0.0.1/24, hostapd). Follows ConnMan's
// Wi-Fi technology on the system D-Bus (stick plugged, pulled, connected), writes
// /etc/hostapd.conf under the device root and switches hostapd through systemctl.
//
// The configuration holds the pass phrase: it is written owner-only (0600), beside the old one
// and renamed over it. Names and pass phrases hostapd cannot take (control characters, an SSID
// outside 1-32 bytes, a WPA pass phrase outside 8-63 printable ASCII) are refused and the file
// stays as it was.
//
// On the simulated platform the bus is the one DBUS_SYSTEM_BUS_ADDRESS names; without it the
// program runs without Wi-Fi and says so once on stderr. GUI thread; the maintenance server
// reads ssid, password, the stick flag and the time-out from its threads (plain values).
class WifiManager : public QObject, public util::Singleton<WifiManager>
{
    Q_OBJECT
    Q_PROPERTY(QString ssid READ ssid WRITE setSsid NOTIFY ssidChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString Channel READ Channel WRITE setChannel NOTIFY ChannelChanged)
    Q_PROPERTY(QByteArray readConsoleOutput READ readConsoleOutput WRITE setReadConsoleOutput NOTIFY readConsoleOutputChanged)
    Q_PROPERTY(bool isWifiDeviceConnected READ isWifiDeviceConnected WRITE setIsWifiDeviceConnected NOTIFY isWifiDeviceConnectedChanged)

public:
    static constexpr const char *kWifiTechnologyPath = "/net/connman/technology/wifi";

    explicit WifiManager(QObject *parent = nullptr);
    ~WifiManager() override;

    void setSecurityFormat(int format);
    int securityFormat() const { return m_securityFormat; }
    bool wifiRequested() const { return m_on; }
    bool accessPointRunning() const { return m_running; }
    // Inactivity time-out of the access point in milliseconds.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }
    // Whether the ConnMan signals are subscribed (a system bus was there).
    bool listensToConnman() const { return m_listening; }

    static QString configurationPath();
    // The channel the access point runs on for a channel text: the number when hostapd takes it
    // in band g (1 to 13), else the default 6.
    static int usedChannel(const QString &channel);
    // The configuration file's text for the current values.
    QByteArray configurationText() const;

signals:
    void ssidChanged();
    void passwordChanged();
    void readConsoleOutputChanged();
    void isWifiDeviceConnectedChanged();
    void onStartUpWifiEnabled(bool state);
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void ChannelChanged();

public slots:
    void setSsid(QString ssid);
    QString ssid() const { return m_ssid; }
    QString password() const { return m_password; }
    void setPassword(QString password);
    QString Channel() const { return m_channel; }
    void setChannel(QString newChannel);
    void enableWifi() { switchAccessPoint(true); }
    void disableWifi() { switchAccessPoint(false); }
    void setReadConsoleOutput(QByteArray output);
    QByteArray readConsoleOutput() const { return m_readConsoleOutput; }
    bool isWifiDeviceConnected() const { return m_deviceConnected; }
    void setIsWifiDeviceConnected(bool status);
    void technologyPropertyChanged(QString name, QDBusVariant value);
    void technologyAddedEvent(QDBusObjectPath path, QVariantMap properties);
    void technologyRemovedEvent(QDBusObjectPath path);
    void checkWifiConnections();

private:
    void subscribeToConnman();
    void rewriteConfiguration();
    void restartIfRunning();
    void switchAccessPoint(bool on);
    void settingsAdapterEnable(bool enable);
    void settingsAdapterStick(bool connected);

    QString m_ssid;
    QString m_password;
    QString m_channel;
    QByteArray m_readConsoleOutput;
    bool m_deviceConnected = false;
    bool m_on = false;
    bool m_running = false;
    int m_securityFormat = 0;
    QTimer *m_inactivityTimer = nullptr; // nothing creates one yet; checkWifiConnections restarts it
    int m_timeoutMs = 600000;
    bool m_listening = false;
};

} // namespace managers
