#pragma once

#include "inputs/CalcInputChannel.h"

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVector>

// Configuration of one calculated channel; a plain value handed around inside a QVariant.
struct CalcChannelMetaData
{
    int32_t sensorType = 0;
    int32_t sensorHandle = 0;
    QUuid id;
    QString name;
    int32_t formulaType = 0;
    QString formula;
    QString formulaString;
    QString formulaDescription;
    QVector<bool> usedInputs;
    QVector<CalcInputChannel> inputs;
    QVector<bool> inputAssigned;
    double minRange = 0.0;
    double maxRange = 0.0;
    int32_t minSamplingPeriod = 0;
    int32_t quantity = 0;
    QString customUnit;
    bool enable = false;
    bool IOEnable = false;
    double multiplicityFactor = 0.0;

    // Fixed texts and input count that a formula type gives the record. The description is
    // the untranslated German source text; the caller translates it when applying it.
    struct FormulaPreset
    {
        QString formula;
        QString formulaString;
        const char *descriptionSource;
        bool translateDescription;
        int inputCount;
        // The description in the current language.
        QString description() const;
    };
    static FormulaPreset formulaPreset(int formulaType);

    // Registers the meta-type under its name; safe to call more than once.
    static int registerMetaType();
    // Takes the record out of a variant; refuses a variant that holds another type.
    static bool fromVariant(const QVariant &variant, CalcChannelMetaData &out);
    QVariant toVariant() const { return QVariant::fromValue(*this); }
};

Q_DECLARE_METATYPE(CalcChannelMetaData)
Q_DECLARE_TYPEINFO(CalcChannelMetaData, Q_MOVABLE_TYPE);
