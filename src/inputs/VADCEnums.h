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

// An input kind as the sensor layer or a template gives it: a value without an enumerator is
// no kind (SIGNAL_INPUT_UNIT_MAX), so an enum member never holds a value outside its range.
inline SignalInputType signalInputTypeOf(int value)
{
    return value >= SIGNAL_INPUT_5kHz && value < SIGNAL_INPUT_UNIT_MAX ? SignalInputType(value)
                                                                       : SIGNAL_INPUT_UNIT_MAX;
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

} // namespace VADCEnums
