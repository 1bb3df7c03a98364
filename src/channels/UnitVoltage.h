/*
 * Declares the voltage unit, which overrides the conversion, the name and the conversion's
 * quantity code.
 */
#pragma once

#include "channels/AbstractUnit.h"

class UnitVoltage : public AbstractUnit
{
public:
    UnitVoltage(int quantity, int defaultUnit, int currentUnit, QObject *parent = nullptr);

    double convert(double value) override;
    QString unitName() override;

protected:
    int conversionQuantity() const override;
};
