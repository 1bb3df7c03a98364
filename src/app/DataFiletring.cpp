#include "app/DataFiletring.h"

#include "device/PersistentSettings.h"

DataFiletring::DataFiletring(QObject *parent)
    : QObject(parent)
{
}

int DataFiletring::filterDepth()
{
    return depthForSetting(displayFilterSetting());
}

int DataFiletring::depthForSetting(int setting)
{
    switch (setting) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}

int DataFiletring::displayFilterSetting()
{
    return managers::PersistentSettings::getInstance()->Display_DisplayFiltering();
}

void DataFiletring::setDisplayFilterSetting(int setting)
{
    managers::PersistentSettings::getInstance()->setDisplay_DisplayFiltering(setting);
}
