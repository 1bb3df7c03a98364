/*
 * Hands flow values to the base class's toGlobal and takes the name from indexedName, with
 * FLOWRATE as the quantity code throughout.
 */
#include "channels/UnitFlowrate.h"

#include "inputs/VADCEnums.h"

UnitFlowrate::UnitFlowrate(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitFlowrate::convert(double value)
{
    return toGlobal(VADCEnums::FLOWRATE, value);
}

QString UnitFlowrate::unitName()
{
    return indexedName(VADCEnums::FLOWRATE);
}

int UnitFlowrate::conversionQuantity() const
{
    return VADCEnums::FLOWRATE;
}
