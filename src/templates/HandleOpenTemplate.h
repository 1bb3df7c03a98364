#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

namespace managers {

// Opens a stored template.
class HandleOpenTemplate : public QObject, public util::Singleton<HandleOpenTemplate>
{
    Q_OBJECT

public:
    explicit HandleOpenTemplate(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
};

} // namespace managers
