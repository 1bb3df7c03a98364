/*
 * Sends temperatures through the base class's toGlobal and names them by indexedName; the code
 * TEMPERATURE is used whatever quantity the constructor received.
 */
#include "channels/UnitTemperature.h"

#include "inputs/VADCEnums.h"

UnitTemperature::UnitTemperature(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitTemperature::convert(double value)
{
    return toGlobal(VADCEnums::TEMPERATURE, value);
}

QString UnitTemperature::unitName()
{
    return indexedName(VADCEnums::TEMPERATURE);
}

int UnitTemperature::conversionQuantity() const
{
    return VADCEnums::TEMPERATURE;
}
