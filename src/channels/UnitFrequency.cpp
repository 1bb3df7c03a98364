/*
 * Passes values and naming to the base class helpers under the fixed code FREQUENCY, not the
 * quantity given at construction.
 */
#include "channels/UnitFrequency.h"

#include "inputs/VADCEnums.h"

UnitFrequency::UnitFrequency(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitFrequency::convert(double value)
{
    return toGlobal(VADCEnums::FREQUENCY, value);
}

QString UnitFrequency::unitName()
{
    return indexedName(VADCEnums::FREQUENCY);
}
