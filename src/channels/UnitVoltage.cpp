/*
 * Sends voltages through the base class's toGlobal and names them by indexedName, with VOLTAGE
 * also reported as the conversion quantity.
 */
#include "channels/UnitVoltage.h"

#include "inputs/VADCEnums.h"

UnitVoltage::UnitVoltage(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitVoltage::convert(double value)
{
    return toGlobal(VADCEnums::VOLTAGE, value);
}

QString UnitVoltage::unitName()
{
    return indexedName(VADCEnums::VOLTAGE);
}

int UnitVoltage::conversionQuantity() const
{
    return VADCEnums::VOLTAGE;
}
