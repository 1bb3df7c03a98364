#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

// Data of a stored measurement opened in the viewer.
class MeasurementLoadDataList : public QObject
{
    Q_OBJECT

public:
    explicit MeasurementLoadDataList(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void measurementIsLoadingSignal(bool status);
};
