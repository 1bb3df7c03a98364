#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>
#include <QUuid>
#include <QVariant>

// Configuration of the calculated channels.
class CalculationChannels : public QObject
{
    Q_OBJECT

public:
    explicit CalculationChannels(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void addCalculationChannel(QVariant chMetaData, bool inErr);
    void restartCalculationChannel(QVariant chMetaData);
    void removeCalculationChannel(int sensorHandle);
    void setCalcChannelInERR(QUuid id);
    void calculationChannelNameChanged(QUuid id, QString name);

public slots:
    void setCalculationChannelId(int chNumber, QUuid id);
    void checkChannelRemove(QUuid id);
    void checkChannelAdded(QUuid id);
    void setCalcChannelNewName(QUuid id, QString name);
    void updateCalculationChannelDescription(QUuid id, QString name);
    void checkChannelIOChanged(QUuid id, bool activeIO);
};
