#include "app/WiFiConnectivitySettings.h"

WiFiConnectivitySettings::WiFiConnectivitySettings(QObject *parent)
    : QObject(parent)
{
    m_wifiManager = new managers::WifiManager(this);
}
