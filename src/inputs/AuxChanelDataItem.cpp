#include "inputs/AuxChanelDataItem.h"

#include "channels/UnitManager.h"
#include "inputs/AnalogAuxEnums.h"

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
    default:
        break;
    }
}

bool AuxChanelDataItem::fromVariant(const QVariant &variant, AuxChanelDataItem &out)
{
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
    return QString::number(minRange, 'f', 0) + QStringLiteral(" ... ")
           + QString::number(maxRange, 'f', 0);
}

QString AuxChanelDataItem::unitText(int quantity, const QString &customUnit)
{
    if (quantity == AnalogAuxEnums::CUSTOM)
        return customUnit;
    return UnitManager::baseUnitLabel(quantity);
}
