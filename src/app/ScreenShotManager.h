#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>
#include <QQuickWindow>

// Screenshots of the main window into the media folder.
class ScreenShotManager : public QObject
{
    Q_OBJECT

public:
    explicit ScreenShotManager(QObject *parent = nullptr);
    void setWindow(QQuickWindow *window);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

private:
    QQuickWindow *m_window = nullptr;
};
