/*
 * Declares the flow unit, which overrides conversionQuantity besides the value conversion and the
 * unit name.
 */
#pragma once

#include "channels/AbstractUnit.h"

class UnitFlowrate : public AbstractUnit
{
    Q_OBJECT
public:
    UnitFlowrate(int quantity, int defaultUnit, int currentUnit, QObject *parent = nullptr);

    double convert(double value) override;
    QString unitName() override;

protected:
    int conversionQuantity() const override;
};
