/*
 * Passes values through unchanged and names the unit "Binary", whatever unit indexes the
 * constructor was given.
 */
#include "channels/UnitBinary.h"

#include "inputs/VADCEnums.h"

UnitBinary::UnitBinary(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitBinary::convert(double value)
{
    return value;
}

QString UnitBinary::unitName()
{
    return QStringLiteral("Binary");
}
