#include "inputs/AnalogAuxLibraryDataList.h"

AnalogAuxLibraryDataList::AnalogAuxLibraryDataList(QObject *parent)
    : QObject(parent)
{
}

void AnalogAuxLibraryDataList::setIsUsbConnected(bool connected)
{
}
