#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVariant>

// Complete configuration of one AUX input. Passed by value inside a QVariant to the sensor layer.
struct AuxChanelDataItem
{
    int port = 5;
    QString name;
    int inputSignalType = 0;
    int unit = 2;
    double minRange = 0.0;
    double maxRange = 100.0;
    int minInputSignal = 0;
    int maxInputSignal = 20000;
    bool enable = false;
    bool IOEnable = true;
    QString customUnit;
    int interval = 1000;
    QUuid channelId;

    // Stores the signal type and, for a known type, its electrical span (µA or µV).
    void setInputSignalType(int type);

    // Takes the record out of a variant; refuses a variant that holds another type.
    static bool fromVariant(const QVariant &variant, AuxChanelDataItem &out);
    QVariant toVariant() const { return QVariant::fromValue(*this); }

    // Texts shown by the AUX screens and the preset library.
    static QString signalText(int inputSignalType);
    static QString rangeText(double minRange, double maxRange);
    static QString unitText(int quantity, const QString &customUnit);
};

Q_DECLARE_METATYPE(AuxChanelDataItem)
Q_DECLARE_TYPEINFO(AuxChanelDataItem, Q_MOVABLE_TYPE);
