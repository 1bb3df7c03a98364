#pragma once

#include <QMetaType>
#include <QPair>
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
    // "min ... max", with the ends told apart (see rangeEnds).
    static QString rangeText(double minRange, double maxRange);
    // The ends of a range as shown: at least minDecimals decimals, and as many more as it takes
    // to tell the ends apart (an exponent where decimals cannot); no "-0".
    static QPair<QString, QString> rangeEnds(double minRange, double maxRange, int minDecimals);
    static QString unitText(int quantity, const QString &customUnit);
};

Q_DECLARE_METATYPE(AuxChanelDataItem)
Q_DECLARE_TYPEINFO(AuxChanelDataItem, Q_MOVABLE_TYPE);
