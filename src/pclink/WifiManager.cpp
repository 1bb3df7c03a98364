#include "pclink/WifiManager.h"

namespace managers {

WifiManager::WifiManager(QObject *parent)
    : QObject(parent)
{
}

} // namespace managers
