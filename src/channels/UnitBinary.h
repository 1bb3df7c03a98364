/*
 * Declares the unit whose value is never converted and whose name is fixed.
 */
#pragma once

#include "channels/AbstractUnit.h"

class UnitBinary : public AbstractUnit
{
    Q_OBJECT
public:
    UnitBinary(int quantity, int defaultUnit, int currentUnit, QObject *parent = nullptr);

    double convert(double value) override;
    QString unitName() override;
};
