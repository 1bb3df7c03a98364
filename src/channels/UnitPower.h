/*
 * Declares the power unit, which also reports the quantity code used for its conversion.
 */
#pragma once

#include "channels/AbstractUnit.h"

class UnitPower : public AbstractUnit
{
    Q_OBJECT
public:
    UnitPower(int quantity, int defaultUnit, int currentUnit, QObject *parent = nullptr);

    double convert(double value) override;
    QString unitName() override;

protected:
    int conversionQuantity() const override;
};
