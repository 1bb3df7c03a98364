#include "app/TouchMonitoring.h"

TouchMonitoring::TouchMonitoring(QObject *parent)
    : QObject(parent)
{
}
