#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "pclink/ICommChannel.h"

class CommandHandler;
class QTcpSocket;
class VelmorTCPListener;
class VelmorUSBListener;

// The PC link: serves the first PC that connects over TCP or USB (one at a time), hands its
// telegrams to the command handler and sends what that produces. A second PC on TCP is closed at
// once, unless the served one has closed (it waits until that one's end has been read); one on
// USB (its port cannot be closed) is answered "not possible now" (0xC003) to every
// telegram while the TCP PC is served, and served from the moment that one leaves. Lives on the GUI thread; a
// telegram from a driver thread is worked on this thread while the driver waits, and the end of
// a USB connection is queued here, so the channel and the handler's state have one thread.
class LumitabConnectionManager : public QObject
{
    Q_OBJECT

public:
    explicit LumitabConnectionManager(QObject *parent = nullptr);
    ~LumitabConnectionManager() override;

    CommandHandler *commandHandler() const { return m_commandHandler; }
    ICommChannel *currentChannel() const { return m_channel; }
    VelmorTCPListener *tcpListener() const { return m_tcpListener; }

signals:
    void onPCUpdateTime(QString timeDate);

public slots:
    void initialize();
    void incomingTcpConnection();
    void incomingUsbConnection();
    void processReceivedData(QByteArray data);
    // A telegram from the USB driver's thread: worked only while a USB channel is served.
    void processUsbTelegram(QByteArray data);
    void sendData(QByteArray &data);
    void endConnection();
    void endUSBConnection();
    void stopConnection();
    void cableUSBConnected();
    // Ends the USB driver's threads (at the program's end).
    void stopUsbDriver();

private:
    void openChannel(ICommChannel *channel);
    void serveTcp(QTcpSocket *socket);
    // Serves the first TCP PC that came while the served one's connection was closing, if one does.
    void serveWaitingTcp();
    void dropWaitingTcp();
    // Serves a USB PC that waited for the link, if one does.
    void serveWaitingUsb();
    void dropWaitingUsb();

    VelmorTCPListener *m_tcpListener = nullptr;
    VelmorUSBListener *m_usbListener = nullptr;
    QPointer<ICommChannel> m_channel;
    // A USB PC that came while a TCP PC is served: its channel takes the driver's telegrams
    // (the driver would otherwise wait for a receiver and drop them) until the link is free.
    QPointer<ICommChannel> m_waitingUsb;
    // PCs that connected while the served PC's closed connection was still being read (it
    // closed and came straight back, maybe more than once): served in turn once the one before
    // has ended, after what that one sent before its close was worked.
    QList<QPointer<QTcpSocket>> m_waitingTcp;
    CommandHandler *m_commandHandler = nullptr;
    QObject *m_application = nullptr;
};
