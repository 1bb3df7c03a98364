#pragma once

#include <QTcpServer>

// Hands every accepted socket handle on as it is, so that the viewer's own thread can take it
// over; nothing is queued as a pending QTcpSocket.
class TcpServer : public QTcpServer
{
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;

signals:
    void connectionRequested(qintptr socketDescriptor);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
