/*
 * A unit for values already in percent: they pass through unconverted, whatever units the
 * constructor was given.
 */
#include "channels/UnitWaterOil.h"

#include "inputs/VADCEnums.h"

UnitWaterOil::UnitWaterOil(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitWaterOil::convert(double value)
{
    return value;
}

QString UnitWaterOil::unitName()
{
    return QStringLiteral("%");
}
