#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

namespace managers {

// Saves the current setup as a template.
class HandleSaveTemplate : public QObject, public util::Singleton<HandleSaveTemplate>
{
    Q_OBJECT

public:
    explicit HandleSaveTemplate(QObject *parent = nullptr);

public slots:
    // Saves the current setup as the default template; every power-off and restart calls it
    // with true on the GUI thread. Reports its own failures.
    void saveDefaultTemplate(bool powerOff);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
};

} // namespace managers
