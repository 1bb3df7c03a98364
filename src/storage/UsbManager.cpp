#include "storage/UsbManager.h"

namespace managers {

UsbManager::UsbManager(QObject *parent)
    : QObject(parent)
{
}

void UsbManager::handleFormatUSB(managers::ModuleListCode moduleIndex, int errorCodes)
{
}

} // namespace managers
