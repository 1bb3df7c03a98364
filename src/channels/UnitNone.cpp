/*
 * Returns values unchanged with an empty, non-null unit name; UnitManager also uses it for
 * unhandled quantity codes.
 */
#include "channels/UnitNone.h"

#include "inputs/VADCEnums.h"

UnitNone::UnitNone(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitNone::convert(double value)
{
    return value;
}

QString UnitNone::unitName()
{
    return QString("");
}
