#include "app/KeypadsManager.h"

#include "app/QtApplicationManager.h"

KeypadsManager::KeypadsManager(QObject *parent)
    : QObject(parent)
{
    if (auto *app = managers::QtApplicationManager::fromObject(parent))
        app->setContextProperty(QStringLiteral("keyPads"), this);
}

void KeypadsManager::systemOperationMode(int mode)
{
}

void KeypadsManager::onlineMeasurementUpdate(bool online)
{
}

void KeypadsManager::setDisplayEnableDisable(bool value)
{
}

void KeypadsManager::setTouchEnableDisable(bool value)
{
}

void KeypadsManager::setPowerButtonOptionsVisibility(bool value)
{
}

void KeypadsManager::handleKeyMessage(char *data)
{
}
