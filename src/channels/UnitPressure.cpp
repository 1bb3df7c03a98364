/*
 * Sends pressure values through the base class's toGlobal and takes the name from indexedName,
 * using the fixed code PRESSURE in each place.
 */
#include "channels/UnitPressure.h"

#include "inputs/VADCEnums.h"

UnitPressure::UnitPressure(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitPressure::convert(double value)
{
    return toGlobal(VADCEnums::PRESSURE, value);
}

QString UnitPressure::unitName()
{
    return indexedName(VADCEnums::PRESSURE);
}

int UnitPressure::conversionQuantity() const
{
    return VADCEnums::PRESSURE;
}
