#include "pclink/WifiManager.h"

namespace managers {

WifiManager::WifiManager(QObject *parent)
    : QObject(parent)
{
}

void WifiManager::setSsid(QString ssid)
{
    m_ssid = ssid;
    emit ssidChanged();
}

void WifiManager::setPassword(QString password)
{
    m_password = password;
    emit passwordChanged();
}

void WifiManager::setChannel(QString newChannel)
{
    m_channel = newChannel;
    emit ChannelChanged();
}

} // namespace managers
