/*
 * Sends power values through the base class's toGlobal and names them by indexedName, both with
 * the fixed code POWER.
 */
#include "channels/UnitPower.h"

#include "inputs/VADCEnums.h"

UnitPower::UnitPower(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitPower::convert(double value)
{
    return toGlobal(VADCEnums::POWER, value);
}

QString UnitPower::unitName()
{
    return indexedName(VADCEnums::POWER);
}

int UnitPower::conversionQuantity() const
{
    return VADCEnums::POWER;
}
