#pragma once

#include "Util/Common/OwnerThread.h"
#include "pclink/WifiManager.h"

#include <QObject>
#include <QString>

// Wi-Fi access point settings of the screens; owns the Wi-Fi manager and hands it every change.
// Network name and pass phrase are kept in "WLAN" of the settings store; the access point is off
// after every start until it is switched on.
//
// A network name must be 1 to 32 bytes without control characters; a pass phrase holds no
// control characters and, with WPA security (2), is 8 to 63 printable ASCII characters. Other
// values are refused (the old one stays), and switching on applies the same test.
//
// The channel is the access point's: the stored "Channel" text goes to the Wi-Fi manager, and
// `channelSelected` is the index (channel - 1) of the channel it runs on, which the Wi-Fi pages
// show; choosing a row of the channel page sets the channel text and stores it.
//
// GUI thread; the maintenance server's writes from its request threads are run there (queued
// and waited for).
class WiFiConnectivitySettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool wifiEnable READ wifiEnable WRITE setWifiEnable NOTIFY wifiEnableChanged)
    Q_PROPERTY(int securityType READ securityType WRITE setSecurityType NOTIFY securityTypeChanged)
    Q_PROPERTY(int channelSelected READ channelSelected WRITE setChannelSelected NOTIFY channelSelectedChanged)
    Q_PROPERTY(QString wifiSSID READ wifiSSID WRITE setWifiSSID NOTIFY wifiSSIDChanged)
    Q_PROPERTY(QString wifiPassword READ wifiPassword WRITE setWifiPassword NOTIFY wifiPasswordChanged)
    Q_PROPERTY(QString securityTypeString READ securityTypeString WRITE setSecurityTypeString NOTIFY securityTypeStringChanged)
    Q_PROPERTY(bool wifiStickConnected READ wifiStickConnected WRITE setWifiStickConnected NOTIFY wifiStickConnectedChanged)
    Q_PROPERTY(QString wifiChannel READ wifiChannel WRITE setWifiChannel NOTIFY wifiChannelChanged)

public:
    static constexpr int kSecurityWpa = 2;

    explicit WiFiConnectivitySettings(QObject *parent = nullptr);
    managers::WifiManager *wifiManager() const { return m_wifiManager; }

    bool wifiEnable() const { return m_wifiEnable; }
    int securityType() const { return m_securityType; }
    int channelSelected() const { return m_channelSelected; }
    QString wifiSSID() const { return util::callOnOwnerThread(this, [this] { return m_wifiSSID; }); }
    QString wifiPassword() const { return util::callOnOwnerThread(this, [this] { return m_wifiPassword; }); }
    QString securityTypeString() const { return util::callOnOwnerThread(this, [this] { return m_securityTypeString; }); }
    bool wifiStickConnected() const { return m_wifiStickConnected; }
    QString wifiChannel() const { return util::callOnOwnerThread(this, [this] { return m_wifiChannel; }); }

    // hostapd takes a network name of 1 to 32 bytes and, whatever the security (the
    // configuration always carries one), a pass phrase of at most 63 bytes; WPA needs 8 to 63
    // printable ASCII characters. Neither may hold a control character (a line feed would
    // start a setting of its own).
    static constexpr int kMaxPasswordBytes = 63;
    static bool isValidSsid(const QString &ssid);
    static bool isValidPassword(const QString &password, int securityType);

public slots:
    void setWifiEnable(bool enable);
    void setSecurityType(int type);
    void setChannelSelected(int channel);
    void setWifiSSID(QString ssid);
    void setWifiPassword(QString password);
    void setSecurityTypeString(QString text);
    // Sets the shown text anew in the language now loaded.
    void retranslate();
    void setWifiStickConnected(bool connected);
    void setWifiChannel(QString channel);

signals:
    void wifiEnableChanged();
    void securityTypeChanged();
    void channelSelectedChanged();
    void wifiSSIDChanged();
    void wifiPasswordChanged();
    void securityTypeStringChanged();
    void wifiStickConnectedChanged();
    void wifiChannelChanged();

private:
    managers::WifiManager *m_wifiManager = nullptr;
    bool m_wifiEnable = false;
    int m_securityType = 0;
    int m_channelSelected = -1;
    QString m_wifiSSID;
    QString m_wifiPassword;
    QString m_securityTypeString;
    bool m_wifiStickConnected = false;
    QString m_wifiChannel;
};
