/*
 * Declares a unit that replaces the conversion and the name of AbstractUnit.
 */
#pragma once

#include "channels/AbstractUnit.h"

class UnitWaterOil : public AbstractUnit
{
    Q_OBJECT
public:
    UnitWaterOil(int quantity, int defaultUnit, int currentUnit, QObject *parent = nullptr);

    double convert(double value) override;
    QString unitName() override;
};
