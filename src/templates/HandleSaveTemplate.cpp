#include "templates/HandleSaveTemplate.h"

namespace managers {

HandleSaveTemplate::HandleSaveTemplate(QObject *parent)
    : QObject(parent)
{
}

void HandleSaveTemplate::saveDefaultTemplate(bool powerOff)
{
    Q_UNUSED(powerOff)
}

} // namespace managers
