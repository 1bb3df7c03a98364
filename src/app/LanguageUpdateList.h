#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

// The list of user-interface languages and the installed translation.
class LanguageUpdateList : public QObject, public util::Singleton<LanguageUpdateList>
{
    Q_OBJECT

public:
    explicit LanguageUpdateList(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
};
