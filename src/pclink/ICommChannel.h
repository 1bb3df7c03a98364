#pragma once

#include <QByteArray>
#include <QObject>

#include <QtGlobal>

// One PC connection's transport: delivers whole telegrams and writes the instrument's.
class ICommChannel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A peer that takes its bytes slowly or not at all finds at most about this much waiting
    // for it: no further telegram is taken from it, and a transfer waits, until it reads.
    static constexpr qint64 kUnsentLimit = 1024 * 1024;

    // False once the transport is known to be gone, even before its end has been delivered.
    virtual bool isLive() { return true; }
    // Bytes handed to write() that the peer has not taken yet (0 where write() waits for it).
    virtual qint64 unsentBytes() const { return 0; }

signals:
    // One complete telegram, header included.
    void readSignal(QByteArray data);
    // The transport ended or the peer went silent.
    void disconnectSignal();
    // The peer took some of the unsent bytes: more may be written.
    void sendProgress();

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
