#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "measurement/MeasurementMethodSettings.h"
#include "templates/TemplateChannel.h"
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
    TemplateChannelList openedTemplateChannels() const { return m_openedChannels; }
    TemplateChannelList templateChannels() const { return m_defaultChannels; }
    void handleOpenDefaultTemplate() {}

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

private:
    MeasurementMethodSettings m_methodSettings;
    TemplateChannelList m_openedChannels;
    TemplateChannelList m_defaultChannels;
};

} // namespace managers
