#pragma once

#include <QObject>

// Waits for a PC on one transport.
class ICommDeviceListener : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void newConnectionEstablished();

public slots:
    virtual void start() = 0;
    virtual void stop() = 0;
};
