/*
 * Numbers the formulas, the CALCs and their input slots. The _MAX entries are counts that size
 * arrays and bound loops, so the real entries before them must run from 0 without gaps.
 */
#pragma once

#include <QObject>

// Enumerations of the calculated channels shared with QML ("qov2.enums"); never instantiated.
namespace CalculationChannelEnums {
Q_NAMESPACE

enum FormulaType {
    // The settings store keeps these numbers, so changing one would turn a kept formula into
    // another.
    Subtraction = 0,
    Addition = 1,
    PowerOne = 2,
    PowerTwo = 3,
    Volume = 4,
    Multiply = 5,
    None = 6
};
Q_ENUM_NS(FormulaType)

enum CalcChannelNumber {
    ChannelCALC1 = 0,
    ChannelCALC2 = 1,
    ChannelCALC_MAX = 2,
    ChannelCALCInvalid = 3
};
Q_ENUM_NS(CalcChannelNumber)

enum ChannelNumberInCalcChannel {
    ChannelNumber1 = 0,
    ChannelNumber2 = 1,
    ChannelNumber3 = 2,
    ChannelNumber_MAX = 3,
    ChannelNumberInvalid = 4
};
Q_ENUM_NS(ChannelNumberInCalcChannel)

} // namespace CalculationChannelEnums
