#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

namespace managers {

// The Wi-Fi access point.
class WifiManager : public QObject, public util::Singleton<WifiManager>
{
    Q_OBJECT

public:
    explicit WifiManager(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
};

} // namespace managers
