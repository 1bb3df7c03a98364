/*
 * Signals touch begins and mouse presses, then returns the base filter's false so that events
 * still reach their receivers.
 */
#include "app/TouchMonitoring.h"

#include <QEvent>

TouchMonitoring::TouchMonitoring(QObject *parent)
    : QObject(parent)
{
}

bool TouchMonitoring::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::MouseButtonPress)
        emit touchScreenEvent();
    return QObject::eventFilter(watched, event);
}
