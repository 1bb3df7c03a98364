#include "storage/HandleMoveFilesToUSB.h"

namespace managers {

HandleMoveFilesToUSB::HandleMoveFilesToUSB(QObject *parent)
    : QObject(parent)
{
}

void HandleMoveFilesToUSB::setMeasurementRunning(bool running)
{
}

} // namespace managers
