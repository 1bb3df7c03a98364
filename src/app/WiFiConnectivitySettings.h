#pragma once

#include "pclink/WifiManager.h"
#include <QObject>

// Wi-Fi access point settings; owns the Wi-Fi manager.
class WiFiConnectivitySettings : public QObject
{
    Q_OBJECT

public:
    explicit WiFiConnectivitySettings(QObject *parent = nullptr);
    managers::WifiManager *wifiManager() const { return m_wifiManager; }

private:
    managers::WifiManager *m_wifiManager = nullptr;
};
