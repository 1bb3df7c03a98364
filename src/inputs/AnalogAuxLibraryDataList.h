#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

// The AUX preset library read from the USB stick.
class AnalogAuxLibraryDataList : public QObject
{
    Q_OBJECT

public:
    explicit AnalogAuxLibraryDataList(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    void setIsUsbConnected(bool connected);
};
