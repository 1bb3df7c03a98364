#include "app/BatteryManager.h"

#include "app/QtApplicationManager.h"

BatteryManager::BatteryManager(QObject *parent)
    : QObject(parent)
{
    if (auto *app = managers::QtApplicationManager::fromObject(parent))
        app->setContextProperty(QStringLiteral("battery"), this);
}

void BatteryManager::handleBatteryMessage(char *data)
{
}
