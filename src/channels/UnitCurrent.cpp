/*
 * Serves two quantity codes: CURRENT values go through toGlobal, CURRENT_MA values are returned as
 * they are. Both take their name from the CURRENT unit table.
 */
#include "channels/UnitCurrent.h"

#include "inputs/VADCEnums.h"

UnitCurrent::UnitCurrent(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitCurrent::convert(double value)
{
    // Values of the mA quantity are already in their display unit.
    if (m_quantity == VADCEnums::CURRENT_MA)
        return value;
    return toGlobal(VADCEnums::CURRENT, value);
}

QString UnitCurrent::unitName()
{
    return indexedName(VADCEnums::CURRENT);
}

int UnitCurrent::conversionQuantity() const
{
    // The -1 matches convert, which leaves CURRENT_MA values alone.
    return m_quantity == VADCEnums::CURRENT_MA ? -1 : VADCEnums::CURRENT;
}
