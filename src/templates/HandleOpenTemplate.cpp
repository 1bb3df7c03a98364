#include "templates/HandleOpenTemplate.h"

namespace managers {

HandleOpenTemplate::HandleOpenTemplate(QObject *parent)
    : QObject(parent)
{
}

} // namespace managers
