/*
 * Returns values unchanged and gives back the text received at construction as the unit name, even
 * when it is empty.
 */
#include "channels/UnitCustom.h"

UnitCustom::UnitCustom(int quantity, int defaultUnit, int currentUnit, const QString &customUnit,
                       QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
    , m_customUnit(customUnit)
{
}

double UnitCustom::convert(double value)
{
    return value;
}

QString UnitCustom::unitName()
{
    return m_customUnit;
}
