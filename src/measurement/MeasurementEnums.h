/*
 * Fixes the numbers by which measurement settings and states are known to C++ and QML, and makes
 * them visible to Qt's meta-object system through Q_NAMESPACE and Q_ENUM_NS.
 */
#pragma once

#include <QObject>

// Enumerations of the measurement engine shared with QML ("qov2.enums").
namespace MeasurementEnums {
Q_NAMESPACE

enum StorageRate {
    // The values are positions in the list, not durations: 10 s is 8 as a rate but 0 as a storage
    // time.
    STORAGE_RATE_0_1ms = 0,
    STORAGE_RATE_1ms = 1,
    STORAGE_RATE_5ms = 2,
    STORAGE_RATE_10ms = 3,
    STORAGE_RATE_100ms = 4,
    STORAGE_RATE_500ms = 5,
    STORAGE_RATE_1s = 6,
    STORAGE_RATE_5s = 7,
    STORAGE_RATE_10s = 8,
    STORAGE_RATE_30s = 9,
    STORAGE_RATE_1min = 10,
    STORAGE_RATE_5min = 11,
    STORAGE_RATE_10min = 12,
    STORAGE_RATE_30min = 13,
    // One past the last real rate, so a real one satisfies 0 <= value < STORAGE_RATE_UNKNOWN.
    STORAGE_RATE_UNKNOWN = 14
};
Q_ENUM_NS(StorageRate)

enum StorageTime {
    STORAGE_TIME_10s = 0,
    STORAGE_TIME_30s = 1,
    STORAGE_TIME_1min = 2,
    STORAGE_TIME_5min = 3,
    STORAGE_TIME_10min = 4,
    STORAGE_TIME_30min = 5,
    STORAGE_TIME_1h = 6,
    STORAGE_TIME_12h = 7,
    STORAGE_TIME_24h = 8,
    STORAGE_TIME_3d = 9,
    STORAGE_TIME_7d = 10,
    STORAGE_TIME_UNKNOWN = 11
};
Q_ENUM_NS(StorageTime)

enum PretriggerTime {
    PRETRIGGER_OFF = 0,
    PRETRIGGER_5s = 1,
    PRETRIGGER_10s = 2,
    PRETRIGGER_30s = 3,
    PRETRIGGER_1min = 4,
    PRETRIGGER_10min = 5,
    PRETRIGGER_30min = 6,
    PRETRIGGER_UNKNOWN = 7
};
Q_ENUM_NS(PretriggerTime)

enum TriggerSlope {
    RISING_EDGE = 0,
    FALLING_EDGE = 1,
    EDGE_UNKNOWN = 2
};
Q_ENUM_NS(TriggerSlope)

enum MeasurementType {
    // Not interchangeable with measurementMethod: the data logger is 1 here and 2 there, so a
    // plain cast would turn it into start-stop.
    STARTSTOP_MEASUREMENT = 0,
    DATALOGGER_MEASUREMENT = 1,
    MEASUREMENT_UNKNOWN = 2
};
Q_ENUM_NS(MeasurementType)

enum MeasurementStatus {
    NOT_RUNNING = 0,
    WAITING_FOR_TRIGGER = 1,
    RUNNING = 2,
    STATUS_UNKNOWN = 255
};
Q_ENUM_NS(MeasurementStatus)

enum measurementMethod {
    MEASUREMENT_METHOD_TYPE_NO_MEASUREMENT = 0,
    MEASUREMENT_METHOD_TYPE_START_STOP = 1,
    MEASUREMENT_METHOD_TYPE_DATA_LOGGER = 2,
    // Values 3 to 6 have no name, so a loop from 0 up to MEASUREMENT_METHOD_TYPE_MAX also meets
    // numbers without an enumerator.
    MEASUREMENT_METHOD_TYPE_ONLINE_MEASUREMENT = 7,
    MEASUREMENT_METHOD_TYPE_MAX = 8
};
Q_ENUM_NS(measurementMethod)

} // namespace MeasurementEnums
