/*
 * Turns the settings of an AUX input into what others need: the electrical span behind a signal
 * type, a checked unpacking from a QVariant, and the texts for signal, range and unit. The text
 * functions are static and take plain values, so they work without a record. rangeText builds on
 * rangeEnds, which keeps two different ends from reading alike.
 */
#include "inputs/AuxChanelDataItem.h"

#include "channels/UnitManager.h"
#include "inputs/AnalogAuxEnums.h"

#include <algorithm>

void AuxChanelDataItem::setInputSignalType(int type)
{
    inputSignalType = type;
    switch (type) {
    case AnalogAuxEnums::SIGNAL_INPUT_TYPE_0_20mA:
        minInputSignal = 0;
        maxInputSignal = 20000;
        break;
    case AnalogAuxEnums::SIGNAL_INPUT_TYPE_4_20mA:
        minInputSignal = 4000;
        maxInputSignal = 20000;
        break;
    case AnalogAuxEnums::SIGNAL_INPUT_TYPE_0_10V:
        minInputSignal = 0;
        maxInputSignal = 10000000;
        break;
    // An unknown type is still stored, but the span set before it stays in place.
    default:
        break;
    }
}

bool AuxChanelDataItem::fromVariant(const QVariant &variant, AuxChanelDataItem &out)
{
    // The type is compared first because value() would give a default record on a mismatch; out
    // stays untouched when false is returned.
    if (variant.userType() != qMetaTypeId<AuxChanelDataItem>())
        return false;
    out = variant.value<AuxChanelDataItem>();
    return true;
}

QString AuxChanelDataItem::signalText(int inputSignalType)
{
    switch (inputSignalType) {
    case AnalogAuxEnums::SIGNAL_INPUT_TYPE_0_20mA:
        return QStringLiteral("0 ... 20 mA");
    case AnalogAuxEnums::SIGNAL_INPUT_TYPE_4_20mA:
        return QStringLiteral("4 ... 20 mA");
    case AnalogAuxEnums::SIGNAL_INPUT_TYPE_0_10V:
        return QStringLiteral("0 ... 10 V");
    default:
        return QString("");
    }
}

QString AuxChanelDataItem::rangeText(double minRange, double maxRange)
{
    const QPair<QString, QString> ends = rangeEnds(minRange, maxRange, 0);
    return ends.first + QStringLiteral(" ... ") + ends.second;
}

namespace {
// A number's text without the sign of a value that shows as zero.
QString unsignedZero(const QString &text)
{
    // The first character is skipped as a possible sign: "-0.00" becomes "0.00", while "-0.01"
    // keeps its minus.
    const bool zero = std::all_of(text.begin() + 1, text.end(),
                                  [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); });
    return text.startsWith(QLatin1Char('-')) && zero ? text.mid(1) : text;
}
} // namespace

QPair<QString, QString> AuxChanelDataItem::rangeEnds(double minRange, double maxRange, int minDecimals)
{
    // The display value page's field takes 16 digits without an exponent: decimals as far as
    // that goes, then significant digits.
    constexpr int kMostDecimals = 15;
    // 17 significant digits tell any two different finite doubles apart, so finite ends still
    // alike after both loops are equal.
    constexpr int kMostDigits = 17;
    QPair<QString, QString> ends;
    // With minDecimals 0, the ends 0 and 0.004 read alike up to two decimals and come back as
    // "0.000" and "0.004". The upper bound is never below minDecimals, so at least one pass runs.
    for (int decimals = minDecimals; decimals <= std::max(minDecimals, kMostDecimals); ++decimals) {
        ends = {unsignedZero(QString::number(minRange, 'f', decimals)),
                unsignedZero(QString::number(maxRange, 'f', decimals))};
        if (ends.first != ends.second)
            return ends;
    }
    for (int digits = 1; digits <= kMostDigits; ++digits) {
        ends = {QString::number(minRange, 'g', digits), QString::number(maxRange, 'g', digits)};
        if (ends.first != ends.second)
            return ends;
    }
    return ends;
}

QString AuxChanelDataItem::unitText(int quantity, const QString &customUnit)
{
    if (quantity == AnalogAuxEnums::CUSTOM)
        return customUnit;
    return UnitManager::baseUnitLabel(quantity);
}
