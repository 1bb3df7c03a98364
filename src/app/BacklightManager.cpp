#include "app/BacklightManager.h"

#include "app/QtApplicationManager.h"

namespace managers {

BacklightManager::BacklightManager(QObject *parent)
    : QObject(parent)
{
    if (auto *app = managers::QtApplicationManager::fromObject(parent))
        app->setContextProperty(QStringLiteral("backlightManager"), this);
}

void BacklightManager::setBacklightBrightnessOption(int option)
{
    m_backlightBrightnessOption = option;
    emit backlightBrightnessOptionChanged();
}

void BacklightManager::handleBacklightEnabled(bool enabled)
{
}

void BacklightManager::touchEvent()
{
}

void BacklightManager::openAMPCommunicationStatus(bool status)
{
}

void BacklightManager::handleDisplayEnableDisable(bool value)
{
}

} // namespace managers
