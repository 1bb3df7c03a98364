#include "storage/UsbFileManager.h"

namespace managers {

UsbFileManager::UsbFileManager(QObject *parent)
    : QObject(parent)
{
}

void UsbFileManager::addNewMeasurement(QString path)
{
}

void UsbFileManager::exposeToQML()
{
}

} // namespace managers
