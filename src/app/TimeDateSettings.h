#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

// Date, time and the real-time clock.
class TimeDateSettings : public QObject
{
    Q_OBJECT

public:
    explicit TimeDateSettings(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    void handleRTCTimeDateLost(managers::ModuleListCode moduleIndex, int errorCodes);
    void setTimeDateLumitab(QString timeDate);
    bool checkPowerFailure();
};
