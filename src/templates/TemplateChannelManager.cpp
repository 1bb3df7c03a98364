#include "templates/TemplateChannelManager.h"

namespace managers {

TemplateChannelManager::TemplateChannelManager(QObject *parent)
    : QObject(parent)
{
}

void TemplateChannelManager::onNewOrRemoveSensorCheck()
{
}

} // namespace managers
