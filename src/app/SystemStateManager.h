#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

namespace managers {

// Power-off, restart, idle time and the locks of touch and display.
class SystemStateManager : public QObject
{
    Q_OBJECT

public:
    explicit SystemStateManager(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void exitApplication(int code);
    void displayEnableDisableOption(bool value);
    void touchEnableDisableOption(bool value);
    void powerButtonOptionsVisibility(bool value);
    void autoPowerOffOption(bool value);
    void autopowerOffStringSignal(QString value);
    void touchEventPowerButton();

public slots:
    void forceShutDownDevice();
    void setDisplayEnableDisable(bool value);
    void setTouchEnableDisable(bool value);
    void setPowerButtonOptionsEnabled(bool value);
    void shutDownDevice(bool isACOK);
    void setAutoPowerOff(bool value);
    void setIdleTime(int seconds);
    void restartDevice();
    void hardwarePressPowerButton(int option);
    void setDisablePowerButtonOnProgress(bool value);
    void startIdleTime();
    void resetIdleTime();
    void setMeasurementOnGoingStatus(bool status);
    void checkMeasurementIsLoading(bool status);
};

} // namespace managers
