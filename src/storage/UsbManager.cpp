#include "storage/UsbManager.h"

namespace managers {

UsbManager::UsbManager(QObject *parent)
    : QObject(parent)
{
}

void UsbManager::setUsbConnected(bool connected)
{
    if (m_usbConnected.exchange(connected) == connected)
        return;
    emit usbConnection(connected);
    if (!connected)
        emit usbRemoved();
}

void UsbManager::handleFormatUSB(managers::ModuleListCode moduleIndex, int errorCodes)
{
}

} // namespace managers
