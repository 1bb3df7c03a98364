#include "templates/DefaultTemplate.h"

namespace managers {

DefaultTemplate::DefaultTemplate(QObject *parent)
    : QObject(parent)
{
}

void DefaultTemplate::startCompare()
{
}

} // namespace managers
