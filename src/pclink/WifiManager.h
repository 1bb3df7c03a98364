#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>
#include <QString>

namespace managers {

// The Wi-Fi access point. So far it keeps what the settings adapter hands it and whether the
// access point was asked to run; driving hostapd and the stick follows with the PC link.
class WifiManager : public QObject, public util::Singleton<WifiManager>
{
    Q_OBJECT

public:
    explicit WifiManager(QObject *parent = nullptr);

    void setSecurityFormat(int format) { m_securityFormat = format; }
    int securityFormat() const { return m_securityFormat; }
    bool wifiRequested() const { return m_on; }
    // Whether a Wi-Fi stick is present; none is known so far.
    bool isWifiDeviceConnected() const { return m_deviceConnected; }
    // Inactivity time-out of the access point in milliseconds.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }

public slots:
    void setSsid(QString ssid);
    QString ssid() const { return m_ssid; }
    QString password() const { return m_password; }
    void setPassword(QString password);
    QString Channel() const { return m_channel; }
    void setChannel(QString newChannel);
    void enableWifi() { m_on = true; }
    void disableWifi() { m_on = false; }

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void ssidChanged();
    void passwordChanged();
    void ChannelChanged();

private:
    QString m_ssid;
    QString m_password;
    QString m_channel;
    int m_securityFormat = 0;
    bool m_on = false;
    bool m_deviceConnected = false;
    int m_timeoutMs = 600000;
};

} // namespace managers
