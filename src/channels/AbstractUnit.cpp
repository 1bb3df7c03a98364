/*
 * Resolves unit names and converts values through the tables of UnitManager. Derived units supply
 * the conversion and the shown name, and pick the table by overriding conversionQuantity. Both
 * named conversions run through convertNamed, which differs only in direction.
 */
#include "channels/AbstractUnit.h"

#include "channels/UnitManager.h"

AbstractUnit::AbstractUnit(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : QObject(parent)
    , m_quantity(quantity)
    , m_defaultUnit(defaultUnit)
    , m_currentUnit(currentUnit)
{
}

QString AbstractUnit::indexedName(int tableQuantity) const
{
    const int index = m_defaultUnit == m_currentUnit ? UnitManager::globalUnit(tableQuantity)
                                                     : m_currentUnit;
    return UnitManager::unitIndexText(tableQuantity, index);
}

double AbstractUnit::toGlobal(int tableQuantity, double value) const
{
    UnitManager::convertToGlobal(tableQuantity, m_currentUnit, value);
    return value;
}

bool AbstractUnit::fromNamedUnit(const QString &unit, double &value) { return convertNamed(unit, value, false); }

bool AbstractUnit::toNamedUnit(const QString &unit, double &value) { return convertNamed(unit, value, true); }

bool AbstractUnit::convertNamed(const QString &unit, double &value, bool toNamed)
{
    const int quantity = conversionQuantity();
    // Without a conversion table the shown unit's own name is the only one accepted, and the value
    // already is in that unit. Unknown names return before the value is touched.
    if (quantity < 0)
        return unit == unitName();
    const int index = UnitManager::unitIndex(quantity, unit);
    if (index < 0)
        return false;
    if (toNamed)
        UnitManager::convert(quantity, m_currentUnit, index, value);
    else
        UnitManager::convert(quantity, index, m_currentUnit, value);
    return true;
}
