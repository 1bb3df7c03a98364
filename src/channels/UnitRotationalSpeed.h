/*
 * Declares the rotational speed unit, where the choice of unit affects the name only.
 */
#pragma once

#include "channels/AbstractUnit.h"

class UnitRotationalSpeed : public AbstractUnit
{
    Q_OBJECT
public:
    UnitRotationalSpeed(int quantity, int defaultUnit, int currentUnit, QObject *parent = nullptr);

    double convert(double value) override;
    QString unitName() override;
};
