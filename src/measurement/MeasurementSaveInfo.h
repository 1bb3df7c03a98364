#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

// Where and under which name a finished recording is written.
struct MeasurementSaveInfo
{
    QString dir;
    QString name;
    QString comment;
    QDateTime start;
    QDateTime stop;

    // Takes the record out of a variant; refuses a variant that holds another type.
    static bool fromVariant(const QVariant &variant, MeasurementSaveInfo &out);
    QVariant toVariant() const { return QVariant::fromValue(*this); }
};

Q_DECLARE_METATYPE(MeasurementSaveInfo)
Q_DECLARE_TYPEINFO(MeasurementSaveInfo, Q_MOVABLE_TYPE);
