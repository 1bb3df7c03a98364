/*
 * Passes values to toGlobal with the code SPEED, while the name stays "m/s" for all unit indexes.
 */
#include "channels/UnitSpeed.h"

#include "inputs/VADCEnums.h"

UnitSpeed::UnitSpeed(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitSpeed::convert(double value)
{
    return toGlobal(VADCEnums::SPEED, value);
}

QString UnitSpeed::unitName()
{
    return QStringLiteral("m/s");
}
