#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

#include <atomic>

namespace managers {

// Mount state of the USB stick.
class UsbManager : public QObject, public util::Singleton<UsbManager>
{
    Q_OBJECT
    Q_PROPERTY(bool usbConnected READ usbConnected NOTIFY usbConnection)

public:
    explicit UsbManager(QObject *parent = nullptr);
    // A stick is mounted at "/media/usb0p0".
    bool usbConnected() const { return m_usbConnected.load(); }
    void setUsbConnected(bool connected);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void usbConnection(bool connected);
    void usbRemoved();

public slots:
    void handleFormatUSB(managers::ModuleListCode moduleIndex, int errorCodes);

private:
    std::atomic<bool> m_usbConnected{false};
};

} // namespace managers
