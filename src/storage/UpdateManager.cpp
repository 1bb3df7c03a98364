#include "storage/UpdateManager.h"

namespace managers {

UpdateManager::UpdateManager(QObject *parent)
    : QObject(parent)
{
}

void UpdateManager::setStartUpdateObjectDirectoryUSBOption(bool value)
{
}

void UpdateManager::setStartUpdateObjectDirectoryInternalOption(bool value)
{
}

void UpdateManager::findNewestFirmwareFile(const QString &location)
{
    Q_UNUSED(location)
}

void UpdateManager::initialize()
{
}

} // namespace managers
