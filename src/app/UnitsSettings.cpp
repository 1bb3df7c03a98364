#include "app/UnitsSettings.h"

UnitsSettings::UnitsSettings(QObject *parent)
    : QObject(parent)
{
}
