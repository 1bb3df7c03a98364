/*
 * Declares the particle unit, which overrides only the value conversion and the name.
 */
#pragma once

#include "channels/AbstractUnit.h"

class UnitParticle : public AbstractUnit
{
    Q_OBJECT
public:
    UnitParticle(int quantity, int defaultUnit, int currentUnit, QObject *parent = nullptr);

    double convert(double value) override;
    QString unitName() override;
};
