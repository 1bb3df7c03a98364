#pragma once

#include <QObject>
#include <QString>

// A channel's unit: converts sensor values into the global display unit of its quantity and
// names that unit. Owned by its channel as a Qt child.
class AbstractUnit : public QObject
{
    Q_OBJECT
public:
    AbstractUnit(int quantity, int defaultUnit, int currentUnit, QObject *parent = nullptr);

    virtual double convert(double value) = 0;
    virtual QString unitName() = 0;

    int quantity() const { return m_quantity; }
    int defaultUnitType() const { return m_defaultUnit; }
    int currentUnitType() const { return m_currentUnit; }

    // A value given in the unit named unit into the current unit (the one values come in), and
    // the other way; false, the value unchanged, when this unit never shows values in unit.
    bool fromNamedUnit(const QString &unit, double &value);
    bool toNamedUnit(const QString &unit, double &value);

protected:
    // The quantity whose unit table and conversions the shown values use; -1 when values are
    // shown as they come.
    virtual int conversionQuantity() const { return -1; }

    // Text of the unit shown: the global unit of tableQuantity while default and current unit
    // agree, else the current unit; unknown indexes name the quantity's first unit.
    QString indexedName(int tableQuantity) const;
    // Value in the current unit converted to the global unit of tableQuantity.
    double toGlobal(int tableQuantity, double value) const;

    int32_t m_quantity;
    int32_t m_defaultUnit;
    int32_t m_currentUnit;

private:
    bool convertNamed(const QString &unit, double &value, bool toNamed);
};
