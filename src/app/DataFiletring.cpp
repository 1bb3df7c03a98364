#include "app/DataFiletring.h"

namespace {
int g_displayFilter = 3;
}

DataFiletring::DataFiletring(QObject *parent)
    : QObject(parent)
{
}

int DataFiletring::filterDepth()
{
    return depthForSetting(g_displayFilter);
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
    return g_displayFilter;
}

void DataFiletring::setDisplayFilterSetting(int setting)
{
    g_displayFilter = setting;
}
