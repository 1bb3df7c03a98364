#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

namespace managers {

// Firmware update from a signed archive.
class UpdateManager : public QObject, public util::Singleton<UpdateManager>
{
    Q_OBJECT

public:
    explicit UpdateManager(QObject *parent = nullptr);
    void initialize();

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void emitRestartApp();
    void disablePowerButtonOnProgressSignal(bool value);

public slots:
    void setStartUpdateObjectDirectoryUSBOption(bool value);
    void setStartUpdateObjectDirectoryInternalOption(bool value);
};

} // namespace managers
