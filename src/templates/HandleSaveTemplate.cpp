#include "templates/HandleSaveTemplate.h"

namespace managers {

HandleSaveTemplate::HandleSaveTemplate(QObject *parent)
    : QObject(parent)
{
}

} // namespace managers
