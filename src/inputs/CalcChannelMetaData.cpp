#include "inputs/CalcChannelMetaData.h"

#include "inputs/CalculationChannelEnums.h"

CalcChannelMetaData::FormulaPreset CalcChannelMetaData::formulaPreset(int formulaType)
{
    using namespace CalculationChannelEnums;
    switch (formulaType) {
    case Subtraction:
        return {QStringLiteral("CH1-CH2"), QStringLiteral("Ch1 - Ch2"), "Subtraktion", true, 2};
    case Addition:
        return {QStringLiteral("CH1+CH2"), QStringLiteral("Ch1 + Ch2"), "Addition", true, 2};
    case PowerOne:
        return {QStringLiteral("(CH1*CH2)/600"), QStringLiteral("p[kW] = (p*Q)/600"), "Leistung",
                true, 2};
    case PowerTwo:
        return {QStringLiteral("((CH1-CH2)*CH3)/600"),
                QStringLiteral("p[kW] = (p1 - p2)*Q)/600"), "Leistung", true, 3};
    case Volume:
        return {QStringLiteral("int(CH1)"), QStringLiteral("V = Q*t"), "Volumen", true, 1};
    case Multiply:
        return {QStringLiteral("CH1 * x"), QStringLiteral("Ch1*x"), "Multiplizieren", true, 1};
    default:
        return {QString(""), QStringLiteral("-"), "-", false, 0};
    }
}

int CalcChannelMetaData::registerMetaType()
{
    return qRegisterMetaType<CalcChannelMetaData>("CalcChannelMetaData");
}

bool CalcChannelMetaData::fromVariant(const QVariant &variant, CalcChannelMetaData &out)
{
    if (variant.userType() != qMetaTypeId<CalcChannelMetaData>())
        return false;
    out = variant.value<CalcChannelMetaData>();
    return true;
}
