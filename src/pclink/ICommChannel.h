#pragma once

#include <QByteArray>
#include <QObject>

// One PC connection's transport: delivers whole telegrams and writes the instrument's.
class ICommChannel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // False once the transport is known to be gone, even before its end has been delivered.
    virtual bool isLive() { return true; }

signals:
    // One complete telegram, header included.
    void readSignal(QByteArray data);
    // The transport ended or the peer went silent.
    void disconnectSignal();

public slots:
    virtual void read() = 0;
    virtual void write(QByteArray telegram) = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void flush() = 0;
    virtual bool isUsb() = 0;
    virtual void readRequest() = 0;
    virtual void disconnectRequest() = 0;
};
