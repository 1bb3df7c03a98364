#include "inputs/AnalogHandling.h"

AnalogHandling::AnalogHandling(QObject *parent)
    : QObject(parent)
{
}
