#include "app/DisplayEnergySettings.h"

DisplayEnergySettings::DisplayEnergySettings(QObject *parent)
    : QObject(parent)
{
}

void DisplayEnergySettings::setAutoPowerOffString(QString value)
{
}
