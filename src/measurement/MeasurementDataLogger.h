#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

// Data-logger settings of the measurement method.
class MeasurementDataLogger : public QObject
{
    Q_OBJECT

public:
    explicit MeasurementDataLogger(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
};
