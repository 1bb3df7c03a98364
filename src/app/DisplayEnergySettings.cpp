/*
 * Holds the automatic power-off flag with its translated display text; switching the flag replaces
 * the text and announces it before the flag's own signal.
 */
#include "app/DisplayEnergySettings.h"

DisplayEnergySettings::DisplayEnergySettings(QObject *parent)
    : QObject(parent)
{
}

void DisplayEnergySettings::setAutoPowerOff(bool enable)
{
    m_autoPowerOff = enable;
    setAutoPowerOffString(enable ? tr("Automatisch aktiv") : tr("Automatisch inaktiv"));
    emit autoPowerOffChanged();
}

void DisplayEnergySettings::setAutoPowerOffString(QString value)
{
    m_autoPowerOffString = value;
    emit autoPowerOffStringChanged();
}
