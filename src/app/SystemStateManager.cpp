#include "app/SystemStateManager.h"

#include "app/QtApplicationManager.h"

namespace managers {

SystemStateManager::SystemStateManager(QObject *parent)
    : QObject(parent)
{
    if (auto *app = managers::QtApplicationManager::fromObject(parent))
        app->setContextProperty(QStringLiteral("systemStateManager"), this);
}

void SystemStateManager::forceShutDownDevice()
{
}

void SystemStateManager::setDisplayEnableDisable(bool value)
{
}

void SystemStateManager::setTouchEnableDisable(bool value)
{
}

void SystemStateManager::setPowerButtonOptionsEnabled(bool value)
{
}

void SystemStateManager::shutDownDevice(bool isACOK)
{
}

void SystemStateManager::setAutoPowerOff(bool value)
{
}

void SystemStateManager::setIdleTime(int seconds)
{
}

void SystemStateManager::restartDevice()
{
}

void SystemStateManager::hardwarePressPowerButton(int option)
{
}

void SystemStateManager::setDisablePowerButtonOnProgress(bool value)
{
}

void SystemStateManager::startIdleTime()
{
}

void SystemStateManager::resetIdleTime()
{
}

void SystemStateManager::setMeasurementOnGoingStatus(bool status)
{
}

void SystemStateManager::checkMeasurementIsLoading(bool status)
{
}

} // namespace managers
