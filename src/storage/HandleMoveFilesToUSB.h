#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

namespace managers {

// Moves the stored files from internal storage to a new stick.
class HandleMoveFilesToUSB : public QObject, public util::Singleton<HandleMoveFilesToUSB>
{
    Q_OBJECT

public:
    explicit HandleMoveFilesToUSB(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    void setMeasurementRunning(bool running);
};

} // namespace managers
