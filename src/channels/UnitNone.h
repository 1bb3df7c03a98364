/*
 * Declares the unit for values shown without a unit text or any conversion.
 */
#pragma once

#include "channels/AbstractUnit.h"

class UnitNone : public AbstractUnit
{
    Q_OBJECT
public:
    UnitNone(int quantity, int defaultUnit, int currentUnit, QObject *parent = nullptr);

    double convert(double value) override;
    QString unitName() override;
};
