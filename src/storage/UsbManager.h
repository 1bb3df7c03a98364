#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

namespace managers {

// Mount state of the USB stick.
class UsbManager : public QObject, public util::Singleton<UsbManager>
{
    Q_OBJECT

public:
    explicit UsbManager(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void usbConnection(bool connected);

public slots:
    void handleFormatUSB(managers::ModuleListCode moduleIndex, int errorCodes);
};

} // namespace managers
