/*
 * Gives names to the integer codes for an analog input's signal type, signal unit and physical
 * quantity, and registers them with Qt's meta-object system so that QML can use the names. The
 * preset library stores signal types and quantities as these plain numbers, so renumbering an
 * entry changes what existing files mean.
 */
#pragma once

#include <QObject>

// AUX enumerations shared with QML ("qov2.enums"); QuantityType holds the system's quantity codes.
namespace AnalogAuxEnums {
Q_NAMESPACE

enum SignalInputType {
    // AnalogAuxManager::isInputSignal accepts the span from this entry to SIGNAL_INPUT_TYPE_0_10V,
    // so the values must stay contiguous and a new one needs that check extended.
    SIGNAL_INPUT_TYPE_0_20mA = 0,
    SIGNAL_INPUT_TYPE_4_20mA = 1,
    SIGNAL_INPUT_TYPE_0_10V = 2
};
Q_ENUM_NS(SignalInputType)

enum SignalInputUnit {
    SIGNAL_INPUT_UNIT_VOLTS = 0,
    SIGNAL_INPUT_UNIT_MILLIVOLTS = 1,
    SIGNAL_INPUT_UNIT_AMPERE = 2,
    SIGNAL_INPUT_UNIT_MILLIAMPERE = 3,
    SIGNAL_INPUT_UNIT_MAX = 4
};
Q_ENUM_NS(SignalInputUnit)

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

} // namespace AnalogAuxEnums
