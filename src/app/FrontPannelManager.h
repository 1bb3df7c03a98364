#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

// The front panel of sensor connectors: status, over-current, CAN sensor detection and
// sensor-input firmware messages of the co-processor.
class FrontPannelManager : public QObject
{
    Q_OBJECT

public:
    explicit FrontPannelManager(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void canSensorRunning();
    void sensorDetectionReady();
    void frontPanelVariant(int variant);

public slots:
    void popUpMessageConfirmed(managers::ModuleListCode moduleIndex, int errorCodes);
    void handleStatusMessage(char *data);
    void handleOverCurrentMessage(char *data);
    void handleCanSensorDetectionMessage(char *data);
    void handleSensorFirmwareUpdateMessage(char *data);
    void handleMaxCanSensorsMessage();
};
