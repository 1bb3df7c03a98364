#pragma once

#include "channels/AbstractUnit.h"

// Unit of a custom quantity: named by the user's text, never converted.
class UnitCustom : public AbstractUnit
{
    Q_OBJECT
public:
    UnitCustom(int quantity, int defaultUnit, int currentUnit, const QString &customUnit,
               QObject *parent = nullptr);

    double convert(double value) override;
    QString unitName() override;

private:
    QString m_customUnit;
};
