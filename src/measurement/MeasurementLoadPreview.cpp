#include "measurement/MeasurementLoadPreview.h"

MeasurementLoadPreview::MeasurementLoadPreview(QObject *parent)
    : QObject(parent)
{
}
