#include "storage/UdevManager.h"

namespace managers {

UdevManager::UdevManager(QObject *parent)
    : QObject(parent)
{
}

void UdevManager::initialize()
{
}

void UdevManager::start()
{
}

} // namespace managers
