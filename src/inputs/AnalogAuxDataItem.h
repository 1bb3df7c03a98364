#pragma once

#include <QString>

// One preset of the AUX library on the stick.
struct AnalogAuxDataItem
{
    QString name;
    int signalInputType = 0;
    QString customUnit;
    int physicalQuantity = 0;
    double minRange = 0.0;
    double maxRange = 0.0;
    bool selectedAux1 = false;
    bool selectedAux2 = false;
};
