#include "app/ScreenShotManager.h"

ScreenShotManager::ScreenShotManager(QObject *parent)
    : QObject(parent)
{
}

void ScreenShotManager::setWindow(QQuickWindow *window)
{
    m_window = window;
}
