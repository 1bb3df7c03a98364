#include "app/WiFiConnectivitySettings.h"

WiFiConnectivitySettings::WiFiConnectivitySettings(QObject *parent)
    : QObject(parent)
{
    m_wifiManager = managers::WifiManager::getInstance();
    m_wifiManager->setParent(this);
}
