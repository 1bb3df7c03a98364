/*
 * Maps a formula type to its fixed expression, display text and input count, and unpacks whole
 * records from a QVariant. A preset holds its description as a source literal that is translated
 * only when description() is called, so a caller that stores the result must ask again after a
 * language change.
 */
#include "inputs/CalcChannelMetaData.h"

#include "inputs/CalculationChannelEnums.h"

#include <QObject>

CalcChannelMetaData::FormulaPreset CalcChannelMetaData::formulaPreset(int formulaType)
{
    using namespace CalculationChannelEnums;
    switch (formulaType) {
    case Subtraction:
        return {QStringLiteral("CH1-CH2"), QStringLiteral("Ch1 - Ch2"),
                QT_TRANSLATE_NOOP("QObject", "Subtraktion"), true, 2};
    case Addition:
        return {QStringLiteral("CH1+CH2"), QStringLiteral("Ch1 + Ch2"),
                QT_TRANSLATE_NOOP("QObject", "Addition"), true, 2};
    case PowerOne:
        return {QStringLiteral("(CH1*CH2)/600"), QStringLiteral("p[kW] = (p*Q)/600"),
                QT_TRANSLATE_NOOP("QObject", "Leistung"), true, 2};
    case PowerTwo:
        return {QStringLiteral("((CH1-CH2)*CH3)/600"), QStringLiteral("p[kW] = (p1 - p2)*Q)/600"),
                QT_TRANSLATE_NOOP("QObject", "Leistung"), true, 3};
    case Volume:
        return {QStringLiteral("int(CH1)"), QStringLiteral("V = Q*t"),
                QT_TRANSLATE_NOOP("QObject", "Volumen"), true, 1};
    // The x only marks the place of the factor; CalculationChannels::updateRangeAndUnit later
    // writes the number into the record's formula.
    case Multiply:
        return {QStringLiteral("CH1 * x"), QStringLiteral("Ch1*x"),
                QT_TRANSLATE_NOOP("QObject", "Multiplizieren"), true, 1};
    // None and unknown types end here: no inputs, and a dash that skips translation.
    default:
        return {QString(""), QStringLiteral("-"), "-", false, 0};
    }
}

QString CalcChannelMetaData::FormulaPreset::description() const
{
    // QObject::tr looks the text up in the context "QObject", which the marked literals above must
    // therefore name too.
    return translateDescription ? QObject::tr(descriptionSource) : QString::fromUtf8(descriptionSource);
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
