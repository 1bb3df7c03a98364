#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include <cstdint>

// How a recording is to be made; travels inside a QVariant to the measurement engine.
struct MeasurementData
{
    int32_t methodType = 0;
    int64_t storageTime = 0;
    int64_t storageInterval = 0;
    bool autoRepeat = false;
    bool useRingMemory = false;
    bool recordMinMax = false;
    bool triggerEnable = false;
    int64_t pretriggerTime = 0;
    QUuid triggerChannelId;
    // Level and unit as the user gave them; the recording keeps them so.
    QString triggerChannelUnit;
    QString triggerChannelName;
    double triggerChannelLevel = 0.0;
    // The same level in the unit the sensor delivers, which the channel is armed with.
    float triggerSensorLevel = 0.0f;
    int32_t triggerSlope = 0;
    // The channels active when the user started: the engine starts on its own thread, maybe
    // after a sensor plugged meanwhile has joined. Empty: those active when the engine starts.
    QVector<QUuid> channels;

    // Takes the record out of a variant; refuses a variant that holds another type.
    static bool fromVariant(const QVariant &variant, MeasurementData &out);
    QVariant toVariant() const { return QVariant::fromValue(*this); }
};

Q_DECLARE_METATYPE(MeasurementData)
Q_DECLARE_TYPEINFO(MeasurementData, Q_MOVABLE_TYPE);
