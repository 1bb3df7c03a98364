#pragma once

#include <QObject>

// The power key and the four function keys reported by the co-processor.
class KeypadsManager : public QObject
{
    Q_OBJECT

public:
    explicit KeypadsManager(QObject *parent = nullptr);

signals:
    void onPWRPressed();
    void onF1Pressed();
    void onF2Pressed();
    void onF3Pressed();
    void onF4Pressed();
    void displayEnableDisableOption(bool value);
    void touchEnableDisableOption(bool value);
    void powerButtonOptionsVisibility(bool value);
    void shutDownDeviceHardwareButton(bool isACOK);
    void pwrButtonOption(int option);

public slots:
    void systemOperationMode(int mode);
    void onlineMeasurementUpdate(bool online);
    void setDisplayEnableDisable(bool value);
    void setTouchEnableDisable(bool value);
    void setPowerButtonOptionsVisibility(bool value);
    void handleKeyMessage(char *data);
};
