#include "measurement/MeasurementDataLogger.h"

MeasurementDataLogger::MeasurementDataLogger(QObject *parent)
    : QObject(parent)
{
}
