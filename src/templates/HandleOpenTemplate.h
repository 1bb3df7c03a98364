#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "measurement/MeasurementMethodSettings.h"
#include <QObject>

namespace managers {

// Opens a stored template.
class HandleOpenTemplate : public QObject, public util::Singleton<HandleOpenTemplate>
{
    Q_OBJECT

public:
    explicit HandleOpenTemplate(QObject *parent = nullptr);
    // The measurement method of the template opened last (start/stop until one is opened).
    void fillMethodSettings(MeasurementMethodSettings &settings) const { settings = m_methodSettings; }

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

private:
    MeasurementMethodSettings m_methodSettings;
};

} // namespace managers
