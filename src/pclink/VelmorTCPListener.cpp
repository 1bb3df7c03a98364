/*
 * Listens for TCP connections and holds the newest accepted socket until takeSocket hands it over.
 * start creates the server, whose signal leads to connectionRequest; that stores the socket and
 * announces it, and a receiver is expected to take it then. stop drops the server, so a later
 * start builds a new one.
 */
#include "pclink/VelmorTCPListener.h"

#include <QHostAddress>

VelmorTCPListener::VelmorTCPListener(QObject *parent)
    : ICommDeviceListener(parent)
    , m_port(configuredPort())
{
}

VelmorTCPListener::~VelmorTCPListener()
{
    // A socket with a parent is deleted by that parent; only one without is deleted here.
    if (m_socket && !m_socket->parent())
        delete m_socket.data();
}

uint16_t VelmorTCPListener::configuredPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("QOVII_PCLINK_PORT", &ok);
    // Unset, "abc" and "70000" all give the default port.
    return ok && port >= 0 && port <= 0xFFFF ? uint16_t(port) : kDefaultPort;
}

void VelmorTCPListener::start()
{
    if (m_server)
        return;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &VelmorTCPListener::connectionRequest);
    m_server->listen(QHostAddress::Any, m_port);
}

void VelmorTCPListener::stop()
{
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    disconnect(this, nullptr, this, nullptr);
}

void VelmorTCPListener::connectionRequest()
{
    // Drains the whole queue, since one signal may stand for several waiting connections.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // One that the manager did not take is not kept open.
        if (m_socket) {
            m_socket->abort();
            m_socket->deleteLater();
        }
        m_socket = socket;
        emit newConnectionEstablished();
    }
}

QTcpSocket *VelmorTCPListener::takeSocket()
{
    QTcpSocket *socket = m_socket.data();
    m_socket = nullptr;
    return socket;
}
