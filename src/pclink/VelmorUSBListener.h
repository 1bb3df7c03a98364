#pragma once

#include "pclink/ICommDeviceListener.h"

#include <QString>
#include <QTimer>

class LumitabConnectionManager;

// Brings up the USB device port for the PC (gadgetfs module and driver) and turns the driver's
// events into calls on the connection manager (its parent).
class VelmorUSBListener : public ICommDeviceListener
{
    Q_OBJECT

public:
    explicit VelmorUSBListener(QObject *parent = nullptr);
    ~VelmorUSBListener() override;

    // The driver's callbacks (driver threads).
    static void onGadgetConnect();
    static void onGadgetSetup();
    static void onGadgetSuspend();
    static void onGadgetDisconnect();

public slots:
    void start() override;
    void stop() override;
    void init();
    // Ends the driver's threads; telegrams they hand to this thread meanwhile are worked.
    void stopDriver();

private:
    void loadGadgetModule();
    void unloadGadgetModule();

    QTimer *m_timer = nullptr;
    QString m_serial;
};
