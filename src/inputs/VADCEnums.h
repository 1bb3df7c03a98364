#pragma once

#include <QObject>

// Converter enumerations shared with QML ("qov2.enums"); the quantity codes are the system's.
namespace VADCEnums {
Q_NAMESPACE

enum SignalInputType {
    SIGNAL_INPUT_5kHz = 0,
    SIGNAL_INPUT_48V = 1,
    SIGNAL_INPUT_4A = 2,
    SIGNAL_INPUT_20mA = 3,
    SIGNAL_INPUT_All = 4,
    SIGNAL_INPUT_UNIT_MAX = 5
};
Q_ENUM_NS(SignalInputType)

// A code as the sensor layer, a template or a peer gives it: a value without an enumerator
// below `end` is `none`, so an enum member never holds a value outside its range.
template <typename Enum>
inline Enum enumOrNone(int value, Enum end, Enum none)
{
    return value >= 0 && value < int(end) ? Enum(value) : none;
}

inline SignalInputType signalInputTypeOf(int value)
{
    return enumOrNone(value, SIGNAL_INPUT_UNIT_MAX, SIGNAL_INPUT_UNIT_MAX);
}

enum SignalConfiguredType {
    SIGNAL_CONFIGURED_0_20mA = 0,
    SIGNAL_CONFIGURED_4_20mA = 1,
    SIGNAL_CONFIGURED_MINUS20_20mA = 2,
    SIGNAL_CONFIGURED_0_48V = 3,
    SIGNAL_CONFIGURED_MINUS48_48V = 4,
    SIGNAL_CONFIGURED_0_4A = 5,
    SIGNAL_CONFIGURED_MINUS4_4A = 6,
    SIGNAL_CONFIGURED_0_5kHz = 7,
    SIGNAL_CONFIGURED_None = 8,
    SIGNAL_CONFIGURED_MAX = 9
};
Q_ENUM_NS(SignalConfiguredType)

inline bool isSignalConfiguredCode(int value)
{
    return value >= SIGNAL_CONFIGURED_0_20mA && value <= SIGNAL_CONFIGURED_None;
}

inline SignalConfiguredType signalConfiguredTypeOf(int value)
{
    return enumOrNone(value, SIGNAL_CONFIGURED_MAX, SIGNAL_CONFIGURED_None);
}

enum QuantityType {
    UNKNOWN = 0,
    CUSTOM = 1,
    PRESSURE = 2,
    TEMPERATURE = 3,
    FLOWRATE = 4,
    FREQUENCY = 5,
    ROTATIONALSPEED = 6,
    PARTICLE = 7,
    WATEROIL = 8,
    VOLUME = 9,
    POWER = 10,
    BINARY = 11,
    SPEED = 12,
    NONE = 13,
    VOLTAGE = 14,
    CURRENT = 15,
    CURRENT_MA = 16,
    COUNTER = 17,
    STATE = 18,
    MAX = 19
};
Q_ENUM_NS(QuantityType)

inline bool isQuantityCode(int value)
{
    return value >= UNKNOWN && value < MAX;
}

inline QuantityType quantityTypeOf(int value)
{
    return enumOrNone(value, MAX, NONE);
}

} // namespace VADCEnums
