#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

// One input slot of a calculated channel, filled from the chosen channel.
struct CalcInputChannel
{
    QString name;
    QUuid id;
    QString description;
    QString serialLabel;
    int32_t quantity = 0;
    double rangeMin = 0.0;
    double rangeMax = 0.0;
    double fullScale = 0.0;
    int64_t samplingPeriod = 0;
    QString unit;
};

Q_DECLARE_TYPEINFO(CalcInputChannel, Q_MOVABLE_TYPE);
