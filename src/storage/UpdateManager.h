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

    // The newest archive found so far ("firmware_qov_v" and its version), empty when none.
    QString getNewSoftWareName() const { return m_newSoftwareName; }
    void findNewestFirmwareFile(const QString &location);
    bool startUpdateObjectDirectoryUSBOption() const { return m_usbOption; }
    bool startUpdateObjectDirectoryInternalOption() const { return m_internalOption; }

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void emitRestartApp();
    void disablePowerButtonOnProgressSignal(bool value);

public slots:
    void setStartUpdateObjectDirectoryUSBOption(bool value);
    void setStartUpdateObjectDirectoryInternalOption(bool value);

private:
    QString m_newSoftwareName;
    bool m_usbOption = false;
    bool m_internalOption = false;
};

} // namespace managers
