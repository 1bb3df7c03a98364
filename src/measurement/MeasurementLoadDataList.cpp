#include "measurement/MeasurementLoadDataList.h"

MeasurementLoadDataList::MeasurementLoadDataList(QObject *parent)
    : QObject(parent)
{
}
