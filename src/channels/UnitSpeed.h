/*
 * Declares the speed unit, which overrides only the value conversion and the name.
 */
#pragma once

#include "channels/AbstractUnit.h"

class UnitSpeed : public AbstractUnit
{
    Q_OBJECT
public:
    UnitSpeed(int quantity, int defaultUnit, int currentUnit, QObject *parent = nullptr);

    double convert(double value) override;
    QString unitName() override;
};
