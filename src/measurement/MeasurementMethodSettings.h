/*
 * Plain value record without behaviour: each member has a default, so a freshly made one has
 * method 0, zero times and level, empty texts and all its options off.
 */
#pragma once

#include <QString>

#include <cstdint>

// The measurement method as a template stores it.
struct MeasurementMethodSettings
{
    int32_t method = 0;
    int64_t storageTime = 0;
    int64_t storageInterval = 0;
    bool useRingMemory = false;
    bool recordMinMax = false;
    bool triggerEnable = false;
    bool autoRepeat = false;
    int64_t pretriggerTime = 0;
    QString triggerChannelName;
    int32_t quantity = 0;
    int32_t defaultUnitType = 0;
    int32_t currentUnitType = 0;
    QString unitName;
    double triggerLevel = 0.0;
    int32_t triggerSlope = 0;
    QString triggerChannelDescription;
};
