#include "measurement/MeasurementoCsvHandler.h"

namespace managers {

MeasurementoCsvHandler::MeasurementoCsvHandler(QObject *parent)
    : QObject(parent)
{
}

} // namespace managers
