#pragma once

#include <QObject>
#include <QString>

class AbstractUnit;

// Quantity codes, unit tables, the global display unit per quantity and the unit factory.
// Everything is static and runs on the GUI thread without a lock.
class UnitManager : public QObject
{
    Q_OBJECT
public:
    static AbstractUnit *createUnit(int quantity, int defaultUnit, int currentUnit,
                                    const QString &customUnit, QObject *parent);

    static int quantityFromName(const QString &name);
    static QString quantityName(int quantity);
    static QString baseUnitName(int quantity);
    static QString baseUnitLabel(int quantity);
    static QString unitName(int quantity, int unitIndex, const QString &customUnit);
    // Text of a unit index of a quantity; an index outside the quantity's table gives index 0's
    // text, a quantity without table a null text.
    static QString unitIndexText(int quantity, int unitIndex);
    // Index of a unit text in a quantity's table; -1 when the table does not hold it.
    static int unitIndex(int quantity, const QString &text);

    static int globalUnit(int quantity);
    static void setGlobalUnit(int quantity, int index);

    static void convertToGlobal(int quantity, int fromUnit, double &value);
    // Between two unit indexes of a quantity, for the quantities whose shown values are
    // converted; every other quantity leaves the value unchanged.
    static void convert(int quantity, int fromUnit, int toUnit, double &value);
    static void convertPressure(double &value, int fromUnit, int toUnit);
    static void convertTemperature(double &value, int fromUnit, int toUnit);
    static void convertFlow(double &value, int fromUnit, int toUnit);
    static void convertVolume(double &value, int fromUnit, int toUnit);
    static void convertPower(double &value, int fromUnit, int toUnit);
    static void convertVoltage(double &value, int fromUnit, int toUnit);
    static void convertCurrent(double &value, int fromUnit, int toUnit);
    static void convertFrequency(double &value, int fromUnit, int toUnit);
};
