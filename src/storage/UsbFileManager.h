#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

namespace managers {

// Files on the USB stick: measurements, templates and media.
class UsbFileManager : public QObject, public util::Singleton<UsbFileManager>
{
    Q_OBJECT

public:
    explicit UsbFileManager(QObject *parent = nullptr);
    void exposeToQML();

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    void addNewMeasurement(QString path);
};

} // namespace managers
