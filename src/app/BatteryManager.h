#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

// Battery state reported by the co-processor.
class BatteryManager : public QObject
{
    Q_OBJECT

public:
    explicit BatteryManager(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void signalShutDownDevice();

public slots:
    void handleBatteryMessage(char *data);
};
