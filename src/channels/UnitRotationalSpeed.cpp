/*
 * Leaves values unchanged, since the two unit texts "1/min" and "rpm" mean the same; the name
 * comes from indexedName.
 */
#include "channels/UnitRotationalSpeed.h"

#include "inputs/VADCEnums.h"

UnitRotationalSpeed::UnitRotationalSpeed(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitRotationalSpeed::convert(double value)
{
    return value;
}

QString UnitRotationalSpeed::unitName()
{
    return indexedName(VADCEnums::ROTATIONALSPEED);
}
